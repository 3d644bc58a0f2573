#pragma once

#include "vorn/circuit.h"
#include "vorn/qasm.h"
#include "vorn/render.h"
#include "vorn/simulation.h"
#include "vorn/statevector.h"
