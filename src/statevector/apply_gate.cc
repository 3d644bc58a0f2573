#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

#include "circuit/gate_catalog.h"
#include "statevector/kernels.h"
#include "vorn/statevector.h"

namespace vorn {
namespace internal {

// Trusts its input: as many qubit entries and angles as the kind uses, distinct qubits, all below
// the state's qubit count. The lowering checks records before they get here. The switch names
// every kind: a kind without a kernel of its own goes through its catalog matrix.
void apply_kind(State& state, GateKind kind, const double* params, const std::size_t* qubits,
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
            return;
        }
        case GateKind::crx:
        case GateKind::cry:
        case GateKind::crz:
        case GateKind::cu:
        case GateKind::csx:
        case GateKind::cu4: {
            const Matrix2 m = single_qubit_matrix(kind, params);
            apply_controlled_single(state, qubits[0], qubits[1], m.m00, m.m01, m.m10, m.m11, loops);
            return;
        }
        case GateKind::ch:
            apply_ch(state, qubits[0], qubits[1], loops);
            return;
        case GateKind::cx:
            apply_cx(state, qubits[0], qubits[1], loops);
            return;
        case GateKind::cy:
            apply_cy(state, qubits[0], qubits[1], loops);
            return;
        case GateKind::cz:
            apply_cphase(state, qubits[0], qubits[1], {-1.0, 0.0}, loops);
            return;
        case GateKind::cp: {
            double c, s;
            sin_cos(params[0], &s, &c);
            apply_cphase(state, qubits[0], qubits[1], {c, s}, loops);
            return;
        }
        case GateKind::swap:
            apply_swap(state, qubits[0], qubits[1], loops);
            return;
        case GateKind::ccx:
            apply_ccx(state, qubits[0], qubits[1], qubits[2], loops);
            return;
        case GateKind::cswap:
            apply_cswap(state, qubits[0], qubits[1], qubits[2], loops);
            return;
        case GateKind::id:
            return;
        case GateKind::rxx:
        case GateKind::rzz:
        case GateKind::rccx:
        case GateKind::rc3x:
        case GateKind::c3x:
        case GateKind::c3sqrtx:
        case GateKind::c4x: {
            const GateInfo& info = *gate_info(kind);
            const std::size_t dim = std::size_t{1} << info.n_qubits;
            std::vector<Amplitude> matrix(dim * dim);
            info.matrix(info, params, matrix.data());
            apply_matrix(state, std::vector<std::size_t>(qubits, qubits + info.n_qubits), matrix, loops);
            return;
        }
        case GateKind::measure:
        case GateKind::barrier:
        case GateKind::block:
        case GateKind::probe:
        case GateKind::reset:
        case GateKind::conditioned:
        case GateKind::noise:
        case GateKind::readout_error:
            return;  // handled by the callers
    }
    // A value outside the enumeration (only a cast makes one) does nothing.
}

void apply_gate(State& state, const Gate& gate, const std::size_t* qubits, LoopPolicy loops) {
    apply_kind(state, gate.kind, gate.params.data(), qubits, loops);
}

}  // namespace internal

void apply_gate(State& state, const Gate& gate, const std::size_t* qubits) {
    internal::apply_gate(state, gate, qubits, internal::LoopPolicy::pool());
}

}  // namespace vorn
