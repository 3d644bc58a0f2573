#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

#include "circuit/gate_catalog.h"
#include "statevector/kernels.h"
#include "vorn/statevector.h"

namespace vorn {
namespace internal {

namespace {

// The kinds with a kernel of their own, applied through it; false for every other kind. The
// special kernels' arithmetic is fixed to the last bit (a state from `run` depends on it).
bool apply_special(State& state, GateKind kind, const double* params, const std::size_t* qubits,
                   LoopPolicy loops) {
    switch (kind) {
        case GateKind::h:
        case GateKind::x:
        case GateKind::y:
        case GateKind::z:
        case GateKind::s:
        case GateKind::sdg:
        case GateKind::t:
        case GateKind::tdg:
        case GateKind::rx:
        case GateKind::ry:
        case GateKind::rz:
        case GateKind::u:
        case GateKind::sx:
        case GateKind::sxdg: {
            const Matrix2 m = single_qubit_matrix(kind, params);
            apply_single(state, qubits[0], m.m00, m.m01, m.m10, m.m11, loops);
            return true;
        }
        case GateKind::crx:
        case GateKind::cry:
        case GateKind::crz:
        case GateKind::cu:
        case GateKind::csx:
        case GateKind::cu4: {
            const Matrix2 m = single_qubit_matrix(kind, params);
            apply_controlled_single(state, qubits[0], qubits[1], m.m00, m.m01, m.m10, m.m11, loops);
            return true;
        }
        case GateKind::ch:
            apply_ch(state, qubits[0], qubits[1], loops);
            return true;
        case GateKind::cx:
            apply_cx(state, qubits[0], qubits[1], loops);
            return true;
        case GateKind::cy:
            apply_cy(state, qubits[0], qubits[1], loops);
            return true;
        case GateKind::cz:
            apply_cphase(state, qubits[0], qubits[1], {-1.0, 0.0}, loops);
            return true;
        case GateKind::cp: {
            double c, s;
            sin_cos(params[0], &s, &c);
            apply_cphase(state, qubits[0], qubits[1], {c, s}, loops);
            return true;
        }
        case GateKind::swap:
            apply_swap(state, qubits[0], qubits[1], loops);
            return true;
        case GateKind::ccx:
            apply_ccx(state, qubits[0], qubits[1], qubits[2], loops);
            return true;
        case GateKind::cswap:
            apply_cswap(state, qubits[0], qubits[1], qubits[2], loops);
            return true;
        case GateKind::id:
            return true;  // nothing to do, not even a pass over the state
        default:
            return false;  // the generic path: the catalog matrix
    }
}

}  // namespace

// Trusts its input: as many qubit entries and angles as the kind uses, distinct qubits, all below
// the state's qubit count. The lowering checks records before they get here. A kind without a
// kernel of its own goes through its catalog matrix, so a new kind needs no case here; a record
// that is not a gate (measure, reset, barrier, ...: no matrix in the catalog) and a value outside
// the enumeration do nothing, their callers handle them.
void apply_kind(State& state, GateKind kind, const double* params, const std::size_t* qubits,
                LoopPolicy loops) {
    if (apply_special(state, kind, params, qubits, loops)) return;
    const GateInfo* info = gate_info(kind);
    if (info == nullptr || info->matrix == nullptr) return;
    const std::size_t dim = std::size_t{1} << info->n_qubits;
    std::vector<Amplitude> matrix(dim * dim);
    info->matrix(*info, params, matrix.data());
    apply_matrix(state, std::vector<std::size_t>(qubits, qubits + info->n_qubits), matrix, loops);
}

void apply_kind(State& state, GateKind kind, const double* params, const std::size_t* qubits,
                std::size_t n_qubits, const std::vector<Amplitude>& matrix, LoopPolicy loops) {
    if (apply_special(state, kind, params, qubits, loops)) return;
    const GateInfo* info = gate_info(kind);
    if (info == nullptr || info->matrix == nullptr) return;
    apply_matrix(state, std::vector<std::size_t>(qubits, qubits + n_qubits), matrix, loops);
}

void apply_gate(State& state, const Gate& gate, const std::size_t* qubits, LoopPolicy loops) {
    apply_kind(state, gate.kind, gate.params.data(), qubits, loops);
}

}  // namespace internal

void apply_gate(State& state, const Gate& gate, const std::size_t* qubits) {
    internal::apply_gate(state, gate, qubits, internal::LoopPolicy::pool());
}

}  // namespace vorn
