#pragma once

#include <cstdint>
#include <string>

#include "vorn/circuit.h"
#include "vorn/export.h"

namespace vorn {

// Which OpenQASM 2.0 a call reads or writes.
//  - Vorn: the library's own text. The writer uses every gate name it knows as if qelib1.inc
//    held it (cu4, which no qelib1.inc holds, comes with its definition in the file, so that a
//    standard reader takes the text too). The reader slices statements; it reads the original
//    subset (the gates of the first kinds, measure, barrier, gate definitions) from any text, and
//    where the text includes qelib1.inc, as every text the writer makes does, also the later gates
//    by the writer's names (sx, rzz, cu4, c4x, ...; id then adds a record), reset, and "if".
//    So from_qasm(to_qasm(c)) gives back the records of c, finite angles to the last bit, for
//    every kind the writer writes. No block label reaches beyond its statement: in a label that
//    holds ";", "{", "}", "/" or a control character (a line break) each of these becomes "_", a
//    label that opens with a statement keyword ("qreg x") gets "_" after the keyword, and one that
//    is a keyword is renamed as a clashing name is ("qreg_2"). What the text does not carry does not
//    come back: probes, barrier labels, a block's label where the definition had to be renamed (an
//    empty label comes back "block", a second content under one label "g_2", a label naming a
//    later gate, reset or a keyword "sx_2", a label written with "_" as above) or that is no
//    identifier or names a gate of the first kinds, blocks of no qubits or
//    holding measurements, barriers, resets or conditions, the declared size of an unused
//    classical register, and measurements_collapse; a conditioned operation of several statements
//    comes back as one conditioned record per statement. Noise records are refused by the writer.
//  - Standard: OpenQASM 2.0 as the language defines it. The reader tokenizes and parses the whole
//    language with the gate library real files use (qelib1.inc and the later gates tools write as
//    if it held them), register broadcast, opaque declarations and the full expression grammar,
//    and reports errors with their line ("qasm: line 12: unknown gate: foo"). The writer's text
//    needs nothing beyond the original qelib1.inc: every other gate it uses is defined in the
//    file, exactly, before its first use.
// Both writers write an angle so that it reads back as the very same double: "pi/2" and "0.5"
// where those are exact, more digits where 15 are not.
enum class QasmDialect : std::uint32_t { Vorn = 0, Standard = 1 };

// The circuit as the library's own OpenQASM 2.0 text. Blocks become gate definitions, one per
// distinct content; probes are left out. Refuses noise records (std::invalid_argument).
VORN_API std::string to_qasm(const Circuit& circuit);

// Reads the library's own OpenQASM 2.0 (see QasmDialect::Vorn). Errors are std::runtime_error with
// a "qasm: " message.
//
// Both readers bound what one text may ask for: 2^24 qubits, gate calls nested as deep as blocks
// may nest, and 2^22 instructions in all, where a gate call's expansion costs its records and a
// whole-register argument the qubits it stands for (a barrier over a register one per qubit, a
// standard-dialect broadcast its applications times its qubits), counted before they are listed:
// "qasm: barrier over 16777216 qubits expands the text beyond 4194304 instructions".
VORN_API Circuit from_qasm(const std::string& source);

// Either dialect; a value outside the enumeration is refused with std::invalid_argument ("qasm:
// unknown dialect"). A circuit read in the standard dialect means its measurements where they
// stand (Circuit::measurements_collapse).
VORN_API std::string to_qasm(const Circuit& circuit, QasmDialect dialect);
VORN_API Circuit from_qasm(const std::string& source, QasmDialect dialect);

}  // namespace vorn
