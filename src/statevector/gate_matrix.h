#pragma once

#include <cstddef>
#include <vector>

#include "program/instruction.h"
#include "statevector/kernels.h"

namespace vorn::internal {

// The dim x dim matrix, row-major, of what apply(column) does to a state of dim amplitudes: column c
// is what it makes of basis state c. The columns are a few amplitudes each, so their loops run
// inline.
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

// The 2^m x 2^m matrix of a unitary record (or gate instruction) on m qubits, row-major, bit i of a
// row or column number standing for its i-th qubit: found by applying it to each basis state, so
// every kind the dispatcher knows has one, with the very entries its kernel uses.
std::vector<Amplitude> gate_matrix(const Gate& gate);
std::vector<Amplitude> gate_matrix(const Instruction& gate);

// Whether the gate's matrix is diagonal: its kind is diagonal for every angle (the catalog says
// so), or it is one of the rotations whose entries off the diagonal are multiples of sin(theta / 2),
// at theta = 0. The OpenQASM readers write p(lambda) and u1(lambda) as u(0, 0, lambda), and phase
// runs written so are as diagonal as runs of cp. Unknown kinds are not.
bool has_diagonal_matrix(const Gate& gate);
bool has_diagonal_matrix(const Instruction& gate);

}  // namespace vorn::internal
