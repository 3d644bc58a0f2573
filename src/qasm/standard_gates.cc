/*
 * Holds the standard dialect's gate table and turns a written gate, with its angles and qubits,
 * into a circuit record. find_standard_gate and standard_gates both read the one static table, so
 * a returned pointer stays valid for the program's life. standard_record reads the row's form to
 * rewrite the written angles, which lets several names share one gate kind.
 */
#include "qasm/standard_gates.h"

#include <utility>

namespace vorn::internal {
namespace {

// Used only to build u2's first angle, pi/2.
constexpr double pi = 3.141592653589793;

using K = GateKind;
using O = StandardGate::Origin;
using F = StandardGate::Form;

// Rows are name, kind, qubits, written parameter count, origin and form. Several names share a
// kind: U, u3, u2, u1, u and p all record as K::u, and cu1 and cp both record as K::cp.
const std::vector<StandardGate> library = {
    {"U", K::u, 1, 3, O::built_in, F::same},
    {"CX", K::cx, 2, 0, O::built_in, F::same},
    {"u3", K::u, 1, 3, O::qelib1, F::same},
    {"u2", K::u, 1, 2, O::qelib1, F::u2},
    {"u1", K::u, 1, 1, O::qelib1, F::u1},
    {"cx", K::cx, 2, 0, O::qelib1, F::same},
    {"id", K::id, 1, 0, O::qelib1, F::same},
    {"u0", K::id, 1, 1, O::qelib1, F::u0},
    {"x", K::x, 1, 0, O::qelib1, F::same},
    {"y", K::y, 1, 0, O::qelib1, F::same},
    {"z", K::z, 1, 0, O::qelib1, F::same},
    {"h", K::h, 1, 0, O::qelib1, F::same},
    {"s", K::s, 1, 0, O::qelib1, F::same},
    {"sdg", K::sdg, 1, 0, O::qelib1, F::same},
    {"t", K::t, 1, 0, O::qelib1, F::same},
    {"tdg", K::tdg, 1, 0, O::qelib1, F::same},
    {"rx", K::rx, 1, 1, O::qelib1, F::same},
    {"ry", K::ry, 1, 1, O::qelib1, F::same},
    {"rz", K::rz, 1, 1, O::qelib1, F::same},
    {"cz", K::cz, 2, 0, O::qelib1, F::same},
    {"cy", K::cy, 2, 0, O::qelib1, F::same},
    {"ch", K::ch, 2, 0, O::qelib1, F::same},
    {"ccx", K::ccx, 3, 0, O::qelib1, F::same},
    {"crz", K::crz, 2, 1, O::qelib1, F::same},
    {"cu1", K::cp, 2, 1, O::qelib1, F::same},
    {"cu3", K::cu, 2, 3, O::qelib1, F::same},
    {"u", K::u, 1, 3, O::later, F::same},
    {"p", K::u, 1, 1, O::later, F::u1},
    {"sx", K::sx, 1, 0, O::later, F::same},
    {"sxdg", K::sxdg, 1, 0, O::later, F::same},
    {"swap", K::swap, 2, 0, O::later, F::same},
    {"cswap", K::cswap, 3, 0, O::later, F::same},
    {"crx", K::crx, 2, 1, O::later, F::same},
    {"cry", K::cry, 2, 1, O::later, F::same},
    {"cp", K::cp, 2, 1, O::later, F::same},
    {"csx", K::csx, 2, 0, O::later, F::same},
    {"cu", K::cu4, 2, 4, O::later, F::same},
    {"rxx", K::rxx, 2, 1, O::later, F::same},
    {"rzz", K::rzz, 2, 1, O::later, F::same},
    {"rccx", K::rccx, 3, 0, O::later, F::same},
    {"rc3x", K::rc3x, 4, 0, O::later, F::same},
    {"c3x", K::c3x, 4, 0, O::later, F::same},
    {"c3sqrtx", K::c3sqrtx, 4, 0, O::later, F::same},
    {"c4x", K::c4x, 5, 0, O::later, F::same},
};

}  // namespace

const StandardGate* find_standard_gate(const std::string& name) {
    // The comparison is exact and case-sensitive, so "U" and "u" are different rows; the first row
    // that matches wins.
    for (const StandardGate& gate : library) {
        if (name == gate.name) return &gate;
    }
    return nullptr;
}

const std::vector<StandardGate>& standard_gates() { return library; }

// u2(phi, lambda) is u(pi/2, phi, lambda), u1(lambda) and p(lambda) are u(0, 0, lambda): the same
// matrices, global phase included. u0(gamma) is the identity whatever gamma.
Gate standard_record(const StandardGate& gate, const std::vector<double>& params,
                     std::vector<std::size_t> qubits) {
    Gate record;
    record.kind = gate.kind;
    record.qubits = std::move(qubits);
    // u2 and u1 read params[0] and params[1] without a bounds check, so params must hold the row's
    // n_params entries.
    switch (gate.form) {
        case F::same:
            record.params = params;
            break;
        case F::u2:
            // For example, u2(0.3, 0.7) becomes u with {pi/2, 0.3, 0.7}.
            record.params = {pi / 2, params[0], params[1]};
            break;
        case F::u1:
            // For example, p(0.5) and u1(0.5) both become u with {0, 0, 0.5}.
            record.params = {0.0, 0.0, params[0]};
            break;
        case F::u0:
            // u0's angle is dropped, so the id record has no params.
            break;
    }
    return record;
}

}  // namespace vorn::internal
