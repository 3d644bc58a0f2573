/*
 * Builds, once, the table of gate names the standard dialect knows, and maps written angles onto
 * records. make_library takes each catalog row whose record type is gate, in kind order and
 * written as it stands, then appends the language's other names. standard_gates keeps the table in
 * a function-local static, find_standard_gate searches it by name, and standard_record rewrites
 * the angles of u2, u1, p and u0 into their kind's form.
 */
#include "qasm/gate_library.h"

#include <cstdint>
#include <utility>

namespace vorn::internal {
namespace {

constexpr double pi = 3.141592653589793;

using K = GateKind;
using O = StandardGate::Origin;
using F = StandardGate::Form;

std::vector<StandardGate> make_library() {
    std::vector<StandardGate> library;
    for (std::uint32_t k = 0; k < kind_count; ++k) {
        const GateInfo& row = *gate_info(static_cast<GateKind>(k));
        if (row.type != RecordType::gate) continue;
        library.push_back({row.standard.name, row.kind, row.n_qubits, row.n_angles, row.standard.origin, F::same});
    }
    const std::vector<StandardGate> other_names = {
        {"CX", K::cx, 2, 0, O::built_in, F::same}, {"u3", K::u, 1, 3, O::qelib1, F::same},
        {"u2", K::u, 1, 2, O::qelib1, F::u2},      {"u1", K::u, 1, 1, O::qelib1, F::u1},
        {"u0", K::id, 1, 1, O::qelib1, F::u0},     {"u", K::u, 1, 3, O::later, F::same},
        {"p", K::u, 1, 1, O::later, F::u1},        {"cp", K::cp, 2, 1, O::later, F::same},
    };
    library.insert(library.end(), other_names.begin(), other_names.end());
    return library;
}

}  // namespace

const std::vector<StandardGate>& standard_gates() {
    static const std::vector<StandardGate> library = make_library();
    return library;
}

const StandardGate* find_standard_gate(const std::string& name) {
    for (const StandardGate& gate : standard_gates()) {
        // A linear scan in table order, so the first entry of a name wins and catalog rows come
        // before the other names.
        if (name == gate.name) return &gate;
    }
    return nullptr;
}

// u2(phi, lambda) is u(pi/2, phi, lambda), u1(lambda) and p(lambda) are u(0, 0, lambda): the same
// matrices, global phase included. u0(gamma) is the identity whatever gamma.
Gate standard_record(const StandardGate& gate, const std::vector<double>& params,
                     std::vector<std::size_t> qubits) {
    Gate record;
    record.kind = gate.kind;
    record.qubits = std::move(qubits);
    switch (gate.form) {
        case F::same:
            record.params = params;
            break;
        case F::u2:
            // Indexes params directly, so the caller must pass the n_params angles the entry
            // declares: u2(a, b) becomes {pi/2, a, b}.
            record.params = {pi / 2, params[0], params[1]};
            break;
        case F::u1:
            // u1(l) and p(l) both become {0, 0, l}.
            record.params = {0.0, 0.0, params[0]};
            break;
        // The identity record takes no parameters, so gamma is dropped.
        case F::u0:
            break;
    }
    return record;
}

}  // namespace vorn::internal
