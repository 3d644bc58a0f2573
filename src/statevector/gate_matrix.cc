#include "statevector/gate_matrix.h"

#include "circuit/gate_shape.h"

namespace vorn::internal {

std::vector<Amplitude> gate_matrix(const Gate& gate) {
    const std::size_t m = gate_shape(gate.kind).n_qubits;
    const std::size_t dim = std::size_t{1} << m;
    std::vector<std::size_t> local(m);
    for (std::size_t i = 0; i < m; ++i) local[i] = i;
    return matrix_by_columns(dim, [&](State& column) { apply_gate(column, gate, local.data()); });
}

bool is_diagonal(const std::vector<Amplitude>& matrix) {
    std::size_t dim = 1;
    while (dim * dim < matrix.size()) ++dim;
    for (std::size_t row = 0; row < dim; ++row) {
        for (std::size_t col = 0; col < dim; ++col) {
            if (row != col && matrix[row * dim + col] != Amplitude{0.0, 0.0}) return false;
        }
    }
    return true;
}

}  // namespace vorn::internal
