#include <cmath>
#include <complex>
#include <cstddef>

#include "statevector/kernels.h"
#include "vorn/statevector.h"

namespace vorn {
namespace {

using internal::Amplitude;
using internal::inv_sqrt2;

struct Matrix2 {
    Amplitude m00, m01, m10, m11;
};

// Sine and cosine from one joint evaluation, so that c and s of a rotation come from the same
// argument reduction.
void sin_cos(double angle, double* s, double* c) {
#if defined(__GLIBC__)
    ::sincos(angle, s, c);
#else
    *s = std::sin(angle);
    *c = std::cos(angle);
#endif
}

// c and s of the half angle, 0.5 * theta.
void half_angle(double theta, double* c, double* s) { sin_cos(0.5 * theta, s, c); }

Matrix2 rx_matrix(double theta) {
    double c, s;
    half_angle(theta, &c, &s);
    return {{c, 0.0}, {0.0, -s}, {0.0, -s}, {c, 0.0}};
}

Matrix2 ry_matrix(double theta) {
    double c, s;
    half_angle(theta, &c, &s);
    return {{c, 0.0}, {-s, 0.0}, {s, 0.0}, {c, 0.0}};
}

// Determinant one: e^{-i theta/2} and e^{+i theta/2} on the diagonal.
Matrix2 rz_matrix(double theta) {
    double c, s;
    half_angle(theta, &c, &s);
    return {{c, -s}, {0.0, 0.0}, {0.0, 0.0}, {c, s}};
}

// Phase-gate form: m00 real, no global phase term.
Matrix2 u_matrix(double theta, double phi, double lambda) {
    double cos_lambda, sin_lambda, cos_phi, sin_phi, c, s, cos_sum, sin_sum;
    sin_cos(lambda, &sin_lambda, &cos_lambda);
    sin_cos(phi, &sin_phi, &cos_phi);
    half_angle(theta, &c, &s);
    sin_cos(lambda + phi, &sin_sum, &cos_sum);
    return {{c, 0.0},
            {-(cos_lambda * s), -(sin_lambda * s)},
            {cos_phi * s, s * sin_phi},
            {cos_sum * c, sin_sum * c}};
}

Matrix2 fixed_matrix(GateKind kind) {
    constexpr double r = inv_sqrt2;
    switch (kind) {
        case GateKind::h:
            return {{r, 0.0}, {r, 0.0}, {r, 0.0}, {-r, 0.0}};
        case GateKind::x:
            return {{0.0, 0.0}, {1.0, 0.0}, {1.0, 0.0}, {0.0, 0.0}};
        case GateKind::y:
            return {{0.0, 0.0}, {0.0, -1.0}, {0.0, 1.0}, {0.0, 0.0}};
        case GateKind::z:
            return {{1.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, {-1.0, 0.0}};
        case GateKind::s:
            return {{1.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, {0.0, 1.0}};
        case GateKind::sdg:
            return {{1.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, {0.0, -1.0}};
        case GateKind::t:
            return {{1.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, {r, r}};
        default:  // tdg
            return {{1.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, {r, -r}};
    }
}

// The matrix of a single-qubit kind (h .. u) or of the target part of crx .. cu.
Matrix2 single_matrix(const Gate& gate) {
    switch (gate.kind) {
        case GateKind::rx:
        case GateKind::crx:
            return rx_matrix(gate.params[0]);
        case GateKind::ry:
        case GateKind::cry:
            return ry_matrix(gate.params[0]);
        case GateKind::rz:
        case GateKind::crz:
            return rz_matrix(gate.params[0]);
        case GateKind::u:
        case GateKind::cu:
            return u_matrix(gate.params[0], gate.params[1], gate.params[2]);
        default:
            return fixed_matrix(gate.kind);
    }
}

}  // namespace

// Trusts its input: as many qubit entries and angles as the kind uses, distinct qubits, all below
// the state's qubit count. The fused runner checks records before they get here.
void apply_gate(State& state, const Gate& gate, const std::size_t* qubits) {
    using namespace internal;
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
        case GateKind::u: {
            const Matrix2 m = single_matrix(gate);
            apply_single(state, qubits[0], m.m00, m.m01, m.m10, m.m11);
            return;
        }
        case GateKind::crx:
        case GateKind::cry:
        case GateKind::crz:
        case GateKind::cu: {
            const Matrix2 m = single_matrix(gate);
            apply_controlled_single(state, qubits[0], qubits[1], m.m00, m.m01, m.m10, m.m11);
            return;
        }
        case GateKind::ch:
            apply_ch(state, qubits[0], qubits[1]);
            return;
        case GateKind::cx:
            apply_cx(state, qubits[0], qubits[1]);
            return;
        case GateKind::cy:
            apply_cy(state, qubits[0], qubits[1]);
            return;
        case GateKind::cz:
            apply_cphase(state, qubits[0], qubits[1], {-1.0, 0.0});
            return;
        case GateKind::cp: {
            double c, s;
            sin_cos(gate.params[0], &s, &c);
            apply_cphase(state, qubits[0], qubits[1], {c, s});
            return;
        }
        case GateKind::swap:
            apply_swap(state, qubits[0], qubits[1]);
            return;
        case GateKind::ccx:
            apply_ccx(state, qubits[0], qubits[1], qubits[2]);
            return;
        case GateKind::cswap:
            apply_cswap(state, qubits[0], qubits[1], qubits[2]);
            return;
        default:  // measure, barrier, block, probe and unknown kinds: handled by the callers
            return;
    }
}

}  // namespace vorn
