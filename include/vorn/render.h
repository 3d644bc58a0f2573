#pragma once

// Text rendering is reached through two members: `Circuit::print` (the box-drawing diagram) and
// `State::print` (the amplitude listing in Dirac notation).
#include "vorn/circuit.h"
#include "vorn/statevector.h"
