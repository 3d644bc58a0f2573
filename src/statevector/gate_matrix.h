#pragma once

#include <cstddef>
#include <vector>

#include "statevector/kernels.h"

namespace vorn::internal {

// The dim x dim matrix, row-major, of what apply(column) does to a state of dim amplitudes: column c
// is what it makes of basis state c.
template <class Apply>
std::vector<Amplitude> matrix_by_columns(std::size_t dim, Apply apply) {
    std::vector<Amplitude> matrix(dim * dim);
    State column;
    for (std::size_t col = 0; col < dim; ++col) {
        column.amplitudes.assign(dim, {0.0, 0.0});
        column.amplitudes[col] = {1.0, 0.0};
        apply(column);
        for (std::size_t row = 0; row < dim; ++row) matrix[row * dim + col] = column.amplitudes[row];
    }
    return matrix;
}

// The 2^m x 2^m matrix of a unitary record on m qubits, row-major, bit i of a row or column number
// standing for the record's i-th qubit: found by applying the record to each basis state, so every
// kind the dispatcher knows has one, with the very entries its kernel uses.
std::vector<Amplitude> gate_matrix(const Gate& gate);

// True when every entry off the diagonal is exactly zero.
bool is_diagonal(const std::vector<Amplitude>& matrix);

}  // namespace vorn::internal
