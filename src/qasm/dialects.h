#pragma once

#include <functional>
#include <string>

#include "vorn/circuit.h"
#include "vorn/qasm.h"

// The entry points of the two OpenQASM dialects, each in a folder of its own (vorn/ and
// standard/). Only the public functions of vorn/qasm.h call them, and they pick the dialect in one
// place (dialect.cc).
namespace vorn::internal {

// Called by the writers once per record they write (a caller's check for Ctrl-C, which may throw
// to abandon the text); empty: none.
using Poll = std::function<void()>;

// to_qasm with a poll.
std::string write_qasm(const Circuit& circuit, QasmDialect dialect, const Poll& poll);

// The library's own text: every gate by its own name, read back by slicing statements.
std::string write_vorn_qasm(const Circuit& circuit, const Poll& poll = {});
Circuit read_vorn_qasm(const std::string& source);

// OpenQASM 2.0 as the language defines it.
std::string write_standard_qasm(const Circuit& circuit, const Poll& poll = {});
Circuit read_standard_qasm(const std::string& source);

}  // namespace vorn::internal
