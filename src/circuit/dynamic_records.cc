/*
 * Builds the records that make a circuit dynamic: a reset on one qubit, and an operation that runs
 * only when some classical bits hold a given value. A conditioned record keeps its operation as a
 * shared sub-circuit and its condition as the angle list that condition_params writes, so
 * require_condition first checks everything that list must hold. The one-gate overload wraps the
 * gate in a fresh circuit on qubits 0 to n-1 and hands it to the circuit overload, which checks
 * widths, widens the classical register and adds the record.
 */
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "circuit/condition.h"
#include "circuit/gate_shape.h"
#include "circuit/messages.h"
#include "vorn/circuit.h"

// Reset and conditioned operations: the records that make a circuit dynamic (simulated shot by
// shot, see Method::Trajectory).
namespace vorn {
namespace {

// The checks run in order: at least one bit, at most 53 bits, every bit below 2^53 and none
// repeated, then a value that fits in the bits read. With bits {4, 7} only values 0 to 3 pass;
// value 4 gives 4 >> 2 = 1 and is refused.
void require_condition(const std::vector<std::size_t>& clbits, std::uint64_t value) {
    if (clbits.empty()) throw std::invalid_argument(internal::empty_condition_message);
    if (clbits.size() > internal::max_condition_bits)
        throw std::invalid_argument(internal::wide_condition_message(clbits.size()));
    for (std::size_t i = 0; i < clbits.size(); ++i) {
        if (clbits[i] >= internal::max_condition_clbit)
            throw std::invalid_argument(internal::condition_clbit_message(clbits[i]));
        for (std::size_t j = i + 1; j < clbits.size(); ++j)
            if (clbits[i] == clbits[j])
                throw std::invalid_argument(internal::repeated_condition_bit_message(clbits[i]));
    }
    // Shifting a 64-bit value by 64 or more is undefined, so the shift is only taken below that
    // width.
    if (clbits.size() < 64 && (value >> clbits.size()) != 0)
        throw std::invalid_argument(internal::condition_value_message(value, clbits.size()));
}

}  // namespace

// Decodes whatever angle list the record holds: params[0] as the value and the rest as the bits.
Condition condition_of(const Gate& gate) { return internal::read_condition(gate); }

void Circuit::reset(std::size_t qubit) {
    require_in_range(qubit);
    Gate gate;
    gate.kind = GateKind::reset;
    gate.qubits = {qubit};
    add(std::move(gate));
}

// make_shared<const Circuit>(operation) copies the operation, so later changes to the caller's
// circuit do not reach the record.
void Circuit::conditioned(const std::vector<std::size_t>& clbits, std::uint64_t value,
                          const Circuit& operation, const std::vector<std::size_t>& qubits,
                          const std::string& label) {
    require_condition(clbits, value);
    if (qubits.size() != operation.n_qubits())
        throw std::invalid_argument(internal::conditioned_width_message(operation.n_qubits(), qubits.size()));
    Gate gate;
    gate.kind = GateKind::conditioned;
    gate.qubits = qubits;
    gate.label = label;
    gate.sub = std::make_shared<const Circuit>(operation);
    gate.params = internal::condition_params(Condition{clbits, value});
    // The register must cover both the operation's own classical bits and every bit the condition
    // reads: an operation with 2 bits under a condition on bit 5 needs 6.
    std::size_t needed = operation.n_clbits();
    for (const std::size_t bit : clbits) needed = std::max(needed, bit + 1);
    require_register_room(needed - 1);  // a condition reads at least one bit, so needed >= 1
    add(std::move(gate));
    // The register only grows; a smaller need keeps the current width.
    n_clbits_ = std::max(n_clbits_, needed);
}

void Circuit::conditioned(const std::vector<std::size_t>& clbits, std::uint64_t value, const Gate& gate) {
    require_condition(clbits, value);
    // Blocks, barriers and probes skip the shape check.
    if (gate.kind != GateKind::block && gate.kind != GateKind::barrier && gate.kind != GateKind::probe)
        internal::require_gate_shape("vorn: ", gate);
    if (gate.kind == GateKind::block && !gate.sub)
        throw std::invalid_argument(internal::null_block_message("vorn: ", gate.label));
    for (const std::size_t q : gate.qubits) require_in_range(q);
    Circuit operation(gate.qubits.size());
    Gate inner = gate;
    // Renumbering makes the gate fit the one-gate operation circuit, and gate.qubits, passed on
    // below, maps it back: cx on qubits 4, 2 becomes cx 0, 1 placed on {4, 2}.
    for (std::size_t i = 0; i < inner.qubits.size(); ++i) inner.qubits[i] = i;
    if (inner.kind == GateKind::measure) {
        // A clbit of SIZE_MAX would wrap clbit + 1 to 0 and leave the operation a register too
        // small for its own measurement.
        if (inner.clbit + 1 == 0) throw std::out_of_range(internal::clbit_overflow_message(inner.clbit));
        operation.n_clbits_ = inner.clbit + 1;
    }
    operation.add(std::move(inner));
    // The wrapped gate gets no label of its own.
    conditioned(clbits, value, operation, gate.qubits, "");
}

}  // namespace vorn
