#include "circuit/clifford_angles.h"

#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

#include "circuit/gate_matrices.h"

namespace vorn::internal {
namespace {

using T = TableauOp;

constexpr double half_pi = std::numbers::pi / 2;

// The matrices compared below are exact up to rounding, and two that differ by more than a phase
// are far apart: |tr(a^dagger b)| is 2 for a match and at most sqrt(2) otherwise.
constexpr double match_tolerance = 1e-9;

Matrix2 product(const Matrix2& a, const Matrix2& b) {
    return {a.m00 * b.m00 + a.m01 * b.m10, a.m00 * b.m01 + a.m01 * b.m11, a.m10 * b.m00 + a.m11 * b.m10,
            a.m10 * b.m01 + a.m11 * b.m11};
}

// tr(a^dagger b): 2 c when b = c a for a unitary a.
Amplitude overlap(const Matrix2& a, const Matrix2& b) {
    return std::conj(a.m00) * b.m00 + std::conj(a.m10) * b.m10 + std::conj(a.m01) * b.m01 +
           std::conj(a.m11) * b.m11;
}

bool same_up_to_phase(const Matrix2& a, const Matrix2& b) {
    return std::abs(overlap(a, b)) > 2.0 - match_tolerance;
}

Matrix2 step_matrix(TableauOp op) {
    switch (op) {
        case T::h:
            return h_matrix(nullptr);
        case T::s:
            return s_matrix(nullptr);
        case T::sdg:
            return sdg_matrix(nullptr);
        case T::x:
            return x_matrix(nullptr);
        case T::y:
            return y_matrix(nullptr);
        default:
            return z_matrix(nullptr);
    }
}

void append(TableauAction& action, TableauStep step) { action.steps[action.size++] = step; }

struct OneQubitClifford {
    Matrix2 matrix;
    TableauAction steps;
};

// The 24 single-qubit Clifford gates up to phase, each with one of its shortest words of tableau
// steps: breadth first over h, s, sdg, x, y, z in that order, so the word is always the same (at most
// three steps).
const std::vector<OneQubitClifford>& one_qubit_cliffords() {
    static const std::vector<OneQubitClifford> table = [] {
        std::vector<OneQubitClifford> found{{id_matrix(nullptr), tableau({})}};
        for (std::size_t next = 0; next < found.size(); ++next) {
            const OneQubitClifford from = found[next];
            for (const TableauOp op : {T::h, T::s, T::sdg, T::x, T::y, T::z}) {
                const Matrix2 matrix = product(step_matrix(op), from.matrix);
                bool known = false;
                for (const OneQubitClifford& seen : found)
                    known = known || same_up_to_phase(seen.matrix, matrix);
                if (known) continue;
                OneQubitClifford longer{matrix, from.steps};
                append(longer.steps, {op});
                found.push_back(longer);
            }
        }
        return found;
    }();
    return table;
}

std::optional<TableauAction> one_qubit(const Matrix2& u) {
    for (const OneQubitClifford& clifford : one_qubit_cliffords())
        if (same_up_to_phase(clifford.matrix, u)) return clifford.steps;
    return std::nullopt;
}

// A controlled u is Clifford exactly when u is a Pauli times a power of i: the power is a phase gate
// on the control (the control's 1 picks it up), the Pauli a controlled Pauli.
std::optional<TableauAction> controlled(const Matrix2& u) {
    const Matrix2 paulis[] = {id_matrix(nullptr), x_matrix(nullptr), y_matrix(nullptr), z_matrix(nullptr)};
    constexpr TableauOp controlled_paulis[] = {T::cx, T::cy, T::cz};
    for (std::size_t p = 0; p < 4; ++p) {
        const Amplitude c = overlap(paulis[p], u) / 2.0;
        if (std::abs(std::abs(c) - 1.0) > match_tolerance) continue;
        TableauAction action;
        if (std::abs(c - Amplitude(0.0, 1.0)) < match_tolerance) {
            append(action, {T::s});
        } else if (std::abs(c + 1.0) < match_tolerance) {
            append(action, {T::z});
        } else if (std::abs(c + Amplitude(0.0, 1.0)) < match_tolerance) {
            append(action, {T::sdg});
        } else if (std::abs(c - 1.0) >= match_tolerance) {
            return std::nullopt;
        }
        if (p != 0) append(action, {controlled_paulis[p - 1], 0, 1});
        return action;
    }
    return std::nullopt;
}

// rzz and rxx are rz on the second qubit between two cx (and, for rxx, Hadamards on both qubits):
// the exact product their standard definitions write.
std::optional<TableauAction> two_qubit_rotation(GateKind kind, const double* angles) {
    const std::optional<TableauAction> rz = one_qubit(rz_matrix(angles));
    if (!rz || (kind != GateKind::rzz && kind != GateKind::rxx)) return std::nullopt;
    const bool x_basis = kind == GateKind::rxx;
    TableauAction action;
    const auto hadamards = [&] {
        if (!x_basis) return;
        append(action, {T::h, 0});
        append(action, {T::h, 1});
    };
    hadamards();
    append(action, {T::cx, 0, 1});
    for (const TableauStep& step : *rz) append(action, {step.op, 1});
    append(action, {T::cx, 0, 1});
    hadamards();
    return action;
}

// The angle as a whole number of quarter turns, 0 to 7 (every rotation repeats after 4 pi), or -1
// when it is not within the tolerance of one. remquo's remainder is exact, and its quotient keeps
// (at least) the three low bits the count needs, however large the angle.
int quarter_turns(double angle) {
    int quotient = 0;
    const double rest = std::remquo(angle, half_pi, &quotient);
    if (!(std::abs(rest) <= clifford_angle_tolerance)) return -1;
    return (quotient % 8 + 8) % 8;
}

}  // namespace

std::optional<TableauAction> clifford_at_angles(GateKind kind, const double* angles) {
    const GateInfo* row = gate_info(kind);
    if (row == nullptr || row->type != RecordType::gate) return std::nullopt;
    if (row->clifford) return row->tableau;
    if (row->n_angles == 0 || row->n_angles > 4) return std::nullopt;
    // The gate is recognised at the exact multiples; the angles given differ from them by at most
    // the tolerance.
    std::array<double, 4> at{};
    for (std::size_t i = 0; i < row->n_angles; ++i) {
        const int turns = quarter_turns(angles[i]);
        if (turns < 0) return std::nullopt;
        at[i] = turns * half_pi;
    }
    if (row->target == nullptr) return two_qubit_rotation(kind, at.data());
    if (row->n_controls == 0 && row->n_qubits == 1) return one_qubit(row->target(at.data()));
    if (row->n_controls == 1 && row->n_qubits == 2) return controlled(row->target(at.data()));
    return std::nullopt;
}

}  // namespace vorn::internal
