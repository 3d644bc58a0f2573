#include <cmath>
#include <complex>
#include <cstddef>
#include <stdexcept>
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

unsigned held_control_roles(GateKind kind) {
    switch (kind) {
        case GateKind::crx:
        case GateKind::cry:
        case GateKind::crz:
        case GateKind::cu:
        case GateKind::csx:
        case GateKind::cu4:
        case GateKind::ch:
        case GateKind::cx:
        case GateKind::cy:
        case GateKind::cswap:
            return 0b1;
        case GateKind::cz:
        case GateKind::cp:
        case GateKind::ccx:
            return 0b11;
        default:
            return 0;
    }
}

void apply_kind_with_held_controls(State& state, GateKind kind, const double* params, const std::size_t* qubits,
                                   unsigned held, LoopPolicy loops) {
    if (held == 0) return apply_kind(state, kind, params, qubits, loops);
    // The controls at roles 0 .. count - 1 that are not held.
    auto open_controls = [&](std::size_t count) {
        ControlSet set;
        for (std::size_t m = 0; m < count; ++m)
            if ((held >> m & 1u) == 0) set.bits[set.count++] = qubits[m];
        return set;
    };
    switch (kind) {
        case GateKind::crx:
        case GateKind::cry:
        case GateKind::crz:
        case GateKind::cu:
        case GateKind::csx:
        case GateKind::cu4: {
            const Matrix2 m = single_qubit_matrix(kind, params);
            apply_controlled_single(state, open_controls(1), qubits[1], m.m00, m.m01, m.m10, m.m11, loops);
            return;
        }
        case GateKind::ch:
            return apply_controlled_h(state, open_controls(1), qubits[1], loops);
        case GateKind::cx:
            return apply_controlled_x(state, open_controls(1), qubits[1], loops);
        case GateKind::cy:
            return apply_controlled_y(state, open_controls(1), qubits[1], loops);
        case GateKind::ccx:
            return apply_controlled_x(state, open_controls(2), qubits[2], loops);
        case GateKind::cswap:
            return apply_controlled_swap(state, open_controls(1), qubits[1], qubits[2], loops);
        case GateKind::cz:
            return apply_phase_where_set(state, open_controls(2), {-1.0, 0.0}, loops);
        case GateKind::cp: {
            double c, s;
            sin_cos(params[0], &s, &c);
            return apply_phase_where_set(state, open_controls(2), {c, s}, loops);
        }
        default:
            throw std::logic_error("vorn: no kernel leaves out the controls of this gate");
    }
}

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
