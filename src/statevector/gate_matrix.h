#pragma once

#include <cstddef>
#include <vector>

#include "statevector/kernels.h"

namespace vorn::internal {

// The 2^m x 2^m matrix of a unitary record on m qubits, row-major, bit i of a row or column number
// standing for the record's i-th qubit: found by applying the record to each basis state, so every
// kind the dispatcher knows has one, with the very entries its kernel uses.
std::vector<Amplitude> gate_matrix(const Gate& gate);

// True when every entry off the diagonal is exactly zero.
bool is_diagonal(const std::vector<Amplitude>& matrix);

}  // namespace vorn::internal
