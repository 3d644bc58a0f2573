#include "vorn/qasm.h"
