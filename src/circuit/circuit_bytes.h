#pragma once

#include <cstddef>
#include <string_view>

#include "vorn/circuit.h"

// The reading of circuit bytes, shared by the two forms of circuit_from_bytes. Only the noise
// subsystem knows what a noise record's channel may hold, so the strict form (BytesCheck::built)
// is put together there and hands its check of noise records in.
namespace vorn::internal {

// Refuses, with std::invalid_argument, a noise or readout_error record that its builder does not
// make, in a circuit of `n_clbits` classical bits.
using NoiseRecordCheck = void (*)(const Gate& gate, std::size_t n_clbits);

// circuit_from_bytes; with BytesCheck::built, noise records go through `noise_check` (a null check
// refuses them).
Circuit read_circuit_bytes(std::string_view bytes, BytesCheck check, NoiseRecordCheck noise_check);

}  // namespace vorn::internal
