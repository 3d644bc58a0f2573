#pragma once

#include <cstdint>
#include <string>

#include "vorn/circuit.h"
#include "vorn/export.h"

namespace vorn {

// Which OpenQASM 2.0 a call reads or writes.
//  - Vorn: the library's own text. The writer uses every gate name it knows as if qelib1.inc
//    held it; the reader takes that text back, and more, by slicing statements.
//  - Standard: OpenQASM 2.0 as the language defines it. The reader tokenizes and parses the whole
//    language with the gate library real files use (qelib1.inc and the later gates tools write as
//    if it held them), register broadcast, opaque declarations and the full expression grammar,
//    and reports errors with their line ("qasm: line 12: unknown gate: foo"). The writer's text
//    needs nothing beyond the original qelib1.inc: every other gate it uses is defined in the
//    file, exactly, before its first use.
enum class QasmDialect : std::uint32_t { Vorn = 0, Standard = 1 };

// The circuit as OpenQASM 2.0 text. Blocks become gate definitions, one per distinct content;
// probes are left out. Never fails on a well-formed circuit.
VORN_API std::string to_qasm(const Circuit& circuit);

// Reads a subset of OpenQASM 2.0. Errors are std::runtime_error with a "qasm: " message.
VORN_API Circuit from_qasm(const std::string& source);

VORN_API std::string to_qasm(const Circuit& circuit, QasmDialect dialect);
// The standard dialect refuses what the simulators would get wrong: reset, conditioned operations
// ("if"), and any gate on a qubit after that qubit was measured (measurements are read from the
// final state); a measured qubit may be measured again.
VORN_API Circuit from_qasm(const std::string& source, QasmDialect dialect);

}  // namespace vorn
