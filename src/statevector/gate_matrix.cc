#include "statevector/gate_matrix.h"

#include <span>
#include <algorithm>
#include <iterator>

#include "circuit/gate_catalog.h"
#include "circuit/gate_shape.h"

namespace vorn::internal {
namespace {

// Kinds whose first angle is theta and whose matrix is diagonal exactly when sin(theta / 2), as the
// kernels compute it, is zero: when 0.5 * theta is zero (the sine of any other double is not).
constexpr GateKind diagonal_at_zero_angle[] = {GateKind::rx,  GateKind::ry, GateKind::u,   GateKind::crx,
                                               GateKind::cry, GateKind::cu, GateKind::cu4, GateKind::rxx};

std::vector<Amplitude> kind_matrix(GateKind kind, const double* params) {
    const std::size_t m = gate_shape(kind).n_qubits;
    const std::size_t dim = std::size_t{1} << m;
    std::vector<std::size_t> local(m);
    for (std::size_t i = 0; i < m; ++i) local[i] = i;
    return matrix_by_columns(dim, [&](State& column) {
        apply_kind(column, kind, params, local.data(), LoopPolicy::inline_loop());
    });
}

bool has_diagonal_kind(GateKind kind, std::span<const double> params) {
    const GateInfo* info = gate_info(kind);
    if (info == nullptr || info->matrix == nullptr) return false;
    if (info->diagonal) return true;
    const bool by_angle = std::find(std::begin(diagonal_at_zero_angle), std::end(diagonal_at_zero_angle),
                                    kind) != std::end(diagonal_at_zero_angle);
    return by_angle && !params.empty() && 0.5 * params[0] == 0.0;
}

}  // namespace

std::vector<Amplitude> gate_matrix(const Gate& gate) { return kind_matrix(gate.kind, gate.params.data()); }
std::vector<Amplitude> gate_matrix(const Instruction& gate) {
    return kind_matrix(gate.kind, gate.angles.data());
}

bool has_diagonal_matrix(const Gate& gate) { return has_diagonal_kind(gate.kind, gate.params); }
bool has_diagonal_matrix(const Instruction& gate) { return has_diagonal_kind(gate.kind, gate.angles); }

}  // namespace vorn::internal
