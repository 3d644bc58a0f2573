#pragma once

#include <string>

#include "vorn/circuit.h"
#include "vorn/export.h"

namespace vorn {

// The circuit as OpenQASM 2.0 text. Blocks become gate definitions, one per distinct content;
// probes are left out. Never fails on a well-formed circuit.
VORN_API std::string to_qasm(const Circuit& circuit);

// Reads a subset of OpenQASM 2.0. Errors are std::runtime_error with a "qasm: " message.
VORN_API Circuit from_qasm(const std::string& source);

}  // namespace vorn
