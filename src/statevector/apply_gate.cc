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
// the state's qubit count. The fused runner checks records before they get here. The switch names
// every kind: a kind without a kernel of its own goes through its catalog matrix.
void apply_gate(State& state, const Gate& gate, const std::size_t* qubits, LoopPolicy loops) {
    switch (gate.kind) {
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
            const Matrix2 m = single_qubit_matrix(gate.kind, gate.params.data());
            apply_single(state, qubits[0], m.m00, m.m01, m.m10, m.m11, loops);
            return;
        }
        case GateKind::crx:
        case GateKind::cry:
        case GateKind::crz:
        case GateKind::cu:
        case GateKind::csx:
        case GateKind::cu4: {
            const Matrix2 m = single_qubit_matrix(gate.kind, gate.params.data());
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
            sin_cos(gate.params[0], &s, &c);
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
            const std::size_t n = gate_info(gate.kind)->n_qubits;
            apply_matrix(state, std::vector<std::size_t>(qubits, qubits + n), catalog_matrix(gate), loops);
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

}  // namespace internal

void apply_gate(State& state, const Gate& gate, const std::size_t* qubits) {
    internal::apply_gate(state, gate, qubits, internal::LoopPolicy::pool());
}

}  // namespace vorn
