#pragma once

#include <string>

#include "vorn/circuit.h"

// The entry points of the two OpenQASM dialects, each in a folder of its own (vorn/ and
// standard/). Only the public functions of vorn/qasm.h call them, and they pick the dialect in one
// place (dialect.cc).
namespace vorn::internal {

// The library's own text: every gate by its own name, read back by slicing statements.
std::string write_vorn_qasm(const Circuit& circuit);
Circuit read_vorn_qasm(const std::string& source);

// OpenQASM 2.0 as the language defines it.
std::string write_standard_qasm(const Circuit& circuit);
Circuit read_standard_qasm(const std::string& source);

}  // namespace vorn::internal
