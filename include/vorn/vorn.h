#pragma once

// The one include a program needs for the whole native interface: every public header of
// include/vorn/ is listed here (scripts/consumer.sh checks that it compiles alone and misses none).

#include "vorn/circuit.h"
#include "vorn/distributed.h"
#include "vorn/export.h"
#include "vorn/noise.h"
#include "vorn/parameterized.h"
#include "vorn/parameters.h"
#include "vorn/qasm.h"
#include "vorn/render.h"
#include "vorn/simulation.h"
#include "vorn/statevector.h"
