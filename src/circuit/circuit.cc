#include "vorn/circuit.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <stdexcept>
#include <utility>

#include "circuit/messages.h"

namespace vorn {
namespace {

std::vector<std::size_t> all_qubits(std::size_t n) {
    std::vector<std::size_t> qubits(n);
    for (std::size_t i = 0; i < n; ++i) qubits[i] = i;
    return qubits;
}

// The position i of the first pair i < j (i ascending, then j) of equal entries, or the size when
// all differ. Pairwise for the few qubits of a gate; long barrier and block lists are sorted
// instead, since pairwise comparison of a million-qubit barrier would take hours.
std::size_t first_repeated(const std::vector<std::size_t>& qubits) {
    const std::size_t n = qubits.size();
    if (n <= 32) {
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = i + 1; j < n; ++j) {
                if (qubits[i] == qubits[j]) return i;
            }
        }
        return n;
    }
    if (std::adjacent_find(qubits.begin(), qubits.end(), std::greater_equal<>()) == qubits.end()) return n;
    std::vector<std::pair<std::size_t, std::size_t>> by_value(n);  // (qubit, position)
    for (std::size_t i = 0; i < n; ++i) by_value[i] = {qubits[i], i};
    std::sort(by_value.begin(), by_value.end());
    std::size_t first = n;
    for (std::size_t k = 1; k < n; ++k) {
        // Within a run of equal qubits the first entry holds the lowest position.
        if (by_value[k].first == by_value[k - 1].first &&
            (k == 1 || by_value[k - 2].first != by_value[k].first)) {
            first = std::min(first, by_value[k - 1].second);
        }
    }
    return first;
}

Gate make_gate(GateKind kind, std::vector<std::size_t> qubits, std::vector<double> params = {}) {
    Gate gate;
    gate.kind = kind;
    gate.qubits = std::move(qubits);
    gate.params = std::move(params);
    return gate;
}

}  // namespace

Circuit::Circuit(std::size_t n_qubits, std::string name)
    : n_qubits_(n_qubits), name_(std::move(name)), dag_(n_qubits) {}

void Circuit::require_in_range(std::size_t q) const {
    if (q >= n_qubits_) throw std::out_of_range(internal::qubit_out_of_range_message(q, n_qubits_));
}

Qubit Circuit::qubit(std::size_t q) const {
    require_in_range(q);
    return Qubit(q);
}

void Circuit::add(Gate gate) {
    const std::vector<std::size_t>& qubits = gate.qubits;
    for (std::size_t q : qubits) require_in_range(q);
    const std::size_t repeated = first_repeated(qubits);
    if (repeated != qubits.size())
        throw std::invalid_argument(internal::repeated_qubit_message(qubits[repeated]));
    std::size_t depth = nesting_depth_;
    if (gate.sub) {  // a block, or a conditioned record holding a sub-circuit
        if (gate.sub->nesting_depth() >= max_nesting_depth) {
            throw std::invalid_argument(internal::nesting_depth_message(max_nesting_depth));
        }
        depth = std::max(depth, gate.sub->nesting_depth() + 1);
    }
    if (gate.symbolic() && gate.angle_exprs.size() != gate.params.size())
        throw std::invalid_argument(internal::expression_count_message(gate.angle_exprs.size(), gate.params.size()));
    note_parameters(gate);
    dag_.add(std::move(gate));
    nesting_depth_ = depth;
}

void Circuit::add_gate(GateKind kind, std::initializer_list<Qubit> qubits, std::initializer_list<double> angles) {
    std::vector<std::size_t> indices;
    indices.reserve(qubits.size());
    for (const Qubit q : qubits) indices.push_back(q.index);
    add(make_gate(kind, std::move(indices), std::vector<double>(angles)));
}

void Circuit::add_symbolic(GateKind kind, std::initializer_list<Qubit> qubits, std::vector<AngleExpr> angles) {
    std::vector<std::size_t> indices;
    indices.reserve(qubits.size());
    for (const Qubit q : qubits) indices.push_back(q.index);
    std::vector<double> numbers;
    bool symbolic = false;
    for (const AngleExpr& angle : angles) {
        numbers.push_back(angle.constant);
        symbolic = symbolic || !angle.is_constant();
    }
    Gate gate = make_gate(kind, std::move(indices), std::move(numbers));
    // All numbers: the very record the numeric builder makes.
    if (symbolic) gate.angle_exprs = std::move(angles);
    add(std::move(gate));
}

void Circuit::require_register_room(std::size_t clbit) const {
    if (clbit >= n_clbits_ && clbit >= max_clbits)
        throw std::invalid_argument(internal::wide_register_message(clbit, max_clbits));
}

void Circuit::measure(std::size_t qubit, std::size_t clbit) {
    require_in_range(qubit);
    // clbit + 1 must fit in the count, or the register could never hold this bit.
    if (clbit == std::numeric_limits<std::size_t>::max()) {
        throw std::out_of_range(internal::clbit_overflow_message(clbit));
    }
    Gate gate = make_gate(GateKind::measure, {qubit});
    gate.clbit = clbit;
    // The qubit passed the range check and a single qubit cannot repeat, so add cannot fail after
    // the register has grown.
    if (clbit + 1 > n_clbits_) n_clbits_ = clbit + 1;
    add(std::move(gate));
}

void Circuit::measure_all() {
    for (std::size_t i = 0; i < n_qubits_; ++i) measure(i, i);
}

void Circuit::declare_clbits(std::size_t count) {
    if (count > n_clbits_) n_clbits_ = count;
}

void Circuit::barrier(const std::string& label) { barrier(all_qubits(n_qubits_), label); }

void Circuit::barrier(const std::vector<std::size_t>& qubits, const std::string& label) {
    Gate gate = make_gate(GateKind::barrier, qubits);
    gate.label = label;
    add(std::move(gate));
}

void Circuit::barrier(std::initializer_list<std::size_t> qubits, const std::string& label) {
    barrier(std::vector<std::size_t>(qubits), label);
}

void Circuit::probe(const std::string& label) {
    std::string text = label;
    if (text.empty()) {
        std::size_t count = 0;
        for (const DagNode& node : dag_.nodes) {
            if (node.gate.kind == GateKind::probe) ++count;
        }
        text = "\xCF\x88" + std::to_string(count);  // ψ
    }
    Gate gate = make_gate(GateKind::probe, all_qubits(n_qubits_));
    gate.label = std::move(text);
    add(std::move(gate));
}

}  // namespace vorn
