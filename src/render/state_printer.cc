#include "vorn/render.h"
