#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "circuit/circuit_bytes.h"
#include "vorn/circuit.h"

// What the builders make, record by record. Circuit::add keeps any record whose qubits are in range
// and distinct, so that native callers can store what they like; bytes from elsewhere (a pickle)
// are read under these stricter rules instead (BytesCheck::built), so that they only ever load into
// circuits that every part of the library reads as it reads built ones: no block without its
// sub-circuit, no gate on more qubits than it acts on, no text that Python cannot decode.
namespace vorn::internal {

// Whether the bytes are UTF-8 as Python decodes it strictly: no overlong form, no surrogate, no
// code point past U+10FFFF, no stray continuation byte.
bool valid_utf8(std::string_view text);

// Refuses, with std::invalid_argument (unbuilt_message), a record that no builder makes in a circuit
// of `n_clbits` classical bits; noise and readout_error records go to `noise_check`.
void require_built_record(const Gate& gate, std::size_t n_clbits, NoiseRecordCheck noise_check);

// The checks every kind shares: the fields a kind does not use are empty (label, sub-circuit) or
// zero (clbit), and the qubit and angle lists are exactly as long as the kind's.
struct UsedFields {
    bool label = false;
    bool sub = false;
    bool clbit = false;
};
void require_unused_fields_empty(const Gate& gate, const char* name, UsedFields used);
void require_counts(const Gate& gate, const char* name, std::size_t n_qubits, std::size_t n_angles);

}  // namespace vorn::internal
