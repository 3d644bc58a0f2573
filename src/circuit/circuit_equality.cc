#include <cstddef>
#include <cstring>
#include <vector>

#include "circuit/circuit_algebra.h"

namespace vorn::internal {
namespace {

// Angles compare by their bits: -0.0 differs from 0.0, and a NaN equals the same NaN, so equal
// circuits are those that simulate, print and serialize alike.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

bool same_record(const Gate& a, const Gate& b) {
    if (a.kind != b.kind || a.qubits != b.qubits || a.label != b.label || a.clbit != b.clbit) return false;
    if (!same_bits(a.params, b.params) || a.angle_exprs != b.angle_exprs) return false;
    if (a.sub == b.sub) return true;
    return a.sub && b.sub && same_circuit(*a.sub, *b.sub);
}

}  // namespace

bool same_circuit(const Circuit& a, const Circuit& b) {
    if (&a == &b) return true;
    if (a.n_qubits() != b.n_qubits() || a.n_clbits() != b.n_clbits() ||
        a.measurements_collapse() != b.measurements_collapse())
        return false;
    const std::vector<DagNode>& x = a.dag().nodes;
    const std::vector<DagNode>& y = b.dag().nodes;
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (!same_record(x[i].gate, y[i].gate)) return false;
    return true;
}

}  // namespace vorn::internal
