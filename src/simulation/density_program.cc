/*
 * Lowers a circuit into a flat list of density-matrix steps: unitaries, Kraus channels, resets,
 * measurements, readout errors and condition markers. Nested blocks are flattened through a qubit
 * map. A conditioned operation becomes a condition step followed by its body, and the condition's
 * skip is set to the body's step count. After lowering, trailing reads that follow every quantum
 * step and lie outside every conditioned body move to the front of tail. Then every step's
 * classical bits are checked against the register.
 */
#include "simulation/density_program.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "circuit/condition.h"
#include "circuit/gate_catalog.h"
#include "circuit/gate_shape.h"
#include "vorn/noise.h"

namespace vorn::internal {
namespace {

constexpr const char* prefix_text = "simulate: ";

std::vector<std::vector<std::complex<double>>> reset_kraus() {
    // |0><0| and |0><1|: the qubit ends in |0> whatever it held, and nothing else changes.
    return {{1.0, 0.0, 0.0, 0.0}, {0.0, 1.0, 0.0, 0.0}};
}

// Walks circuits recursively, appending to the given program. open_ holds the circuits being
// lowered, so a record whose sub-circuit is one of them is refused instead of recursing without
// end.
class Lowering {
public:
    // With in_place false, measurements and readout errors that write the register go to tail, not
    // steps; with it true they keep their place among the steps.
    Lowering(DensityProgram& program, bool in_place) : program_(program), in_place_(in_place) {}

    // `top` is true for the records whose measurements write the register: the circuit's own and
    // those of its conditioned operations (a block carries no mapping of classical bits).
    void lower(const Circuit& circuit, const std::vector<std::size_t>& map, bool top) {
        open_.push_back(&circuit);
        for (const DagNode& node : circuit.dag().nodes) lower(node.gate, map, top);
        open_.pop_back();
    }

private:
    void lower(const Gate& gate, const std::vector<std::size_t>& map, bool top) {
        switch (gate.kind) {
            case GateKind::barrier:
            case GateKind::probe:
                return;
            case GateKind::measure: {
                require_gate_shape(prefix_text, gate);
                // A measurement under a block is shape-checked and then dropped, so it neither
                // collapses the qubit nor writes a bit.
                if (!top) return;
                DensityStep step;
                step.op = DensityStep::Op::measure;
                step.qubits = {map[gate.qubits[0]]};
                step.clbit = gate.clbit;
                (in_place_ ? program_.steps : program_.tail).push_back(std::move(step));
                return;
            }
            case GateKind::reset: {
                require_gate_shape(prefix_text, gate);
                DensityStep step;
                step.op = DensityStep::Op::reset;
                step.qubits = {map[gate.qubits[0]]};
                // A reset is a step at any depth and never moves to tail, as it changes the state.
                step.kraus = reset_kraus();
                program_.steps.push_back(std::move(step));
                return;
            }
            case GateKind::noise: {
                // The noise step's qubit count comes from the channel, and its Kraus matrices are
                // stored as given.
                const Channel channel = channel_of(gate);
                DensityStep step;
                step.op = DensityStep::Op::channel;
                for (std::size_t i = 0; i < channel.n_qubits(); ++i)
                    step.qubits.push_back(map[gate.qubits[i]]);
                step.kraus = channel.kraus_matrices();
                program_.steps.push_back(std::move(step));
                return;
            }
            case GateKind::readout_error: {
                const ReadoutError error = readout_error_of(gate);
                if (!top) return;
                DensityStep step;
                step.op = DensityStep::Op::readout;
                step.clbit = gate.clbit;
                step.p1_given0 = error.p1_given0;
                step.p0_given1 = error.p0_given1;
                (in_place_ ? program_.steps : program_.tail).push_back(std::move(step));
                return;
            }
            case GateKind::block:
                require_sound_block(prefix_text, gate, open_);
                // A block's qubits are remapped through block_map onto the outer qubits, and its
                // body lowers with top false.
                lower(*gate.sub, block_map(gate, map), false);
                return;
            case GateKind::conditioned: {
                require_sound_conditioned(prefix_text, gate);
                // A conditioned record whose body is a circuit already open would recurse forever,
                // so it is refused.
                if (std::find(open_.begin(), open_.end(), gate.sub.get()) != open_.end())
                    throw std::invalid_argument(std::string(prefix_text) +
                                                "a conditioned record is malformed");
                const Condition condition = read_condition(gate);
                // `at` keeps the condition's index. After the body lowers, skip counts the steps
                // added after it. E.g. a condition at index 4 whose body adds 3 steps leaves size
                // 8, so skip = 8 - 4 - 1 = 3.
                const std::size_t at = program_.steps.size();
                DensityStep step;
                step.op = DensityStep::Op::condition;
                step.bits = condition.bits;
                step.value = condition.value;
                program_.steps.push_back(std::move(step));
                lower(*gate.sub, block_map(gate, map), top);
                program_.steps[at].skip = program_.steps.size() - at - 1;
                return;
            }
            default:
                break;
        }
        const GateInfo* info = gate_info(gate.kind);
        // Any kind not handled above must have a catalog matrix; otherwise it throws, naming the
        // kind's number.
        if (info == nullptr || info->matrix == nullptr) {
            throw std::invalid_argument(std::string(prefix_text) + "unknown gate kind " +
                                        std::to_string(static_cast<std::uint32_t>(gate.kind)));
        }
        require_gate_shape(prefix_text, gate);
        // The identity is shape-checked but adds no step.
        if (gate.kind == GateKind::id) return;
        DensityStep step;
        step.op = DensityStep::Op::unitary;
        for (std::size_t i = 0; i < info->n_qubits; ++i) step.qubits.push_back(map[gate.qubits[i]]);
        step.matrix = catalog_matrix(gate);
        program_.steps.push_back(std::move(step));
    }

    DensityProgram& program_;
    bool in_place_;
    std::vector<const Circuit*> open_;
};

bool is_read(const DensityStep& step) {
    return step.op == DensityStep::Op::measure || step.op == DensityStep::Op::readout;
}

// Both the bits a condition reads and the bit a measurement or readout error writes must lie below
// n_clbits.
void require_in_register(const DensityStep& step, std::size_t n_clbits) {
    for (const std::size_t bit : step.bits) {
        if (bit >= n_clbits)
            throw std::invalid_argument(std::string(prefix_text) + "a condition reads classical bit " +
                                        std::to_string(bit) + " outside the " + std::to_string(n_clbits) +
                                        "-bit classical register");
    }
    if (is_read(step) && step.clbit >= n_clbits)
        throw std::invalid_argument(std::string(prefix_text) + "a measurement writes classical bit " +
                                    std::to_string(step.clbit) + " outside the " + std::to_string(n_clbits) +
                                    "-bit classical register");
}

}  // namespace

DensityProgram lower_for_density(const Circuit& circuit, bool in_place) {
    DensityProgram program;
    program.n_qubits = circuit.n_qubits();
    program.n_clbits = circuit.n_clbits();
    std::vector<std::size_t> map(circuit.n_qubits());
    // The top circuit maps each qubit to itself.
    std::iota(map.begin(), map.end(), std::size_t{0});
    Lowering(program, in_place).lower(circuit, map, true);
    // Reads that no quantum step follows only need the final diagonal. A read inside a conditioned
    // operation stays a step, as the condition decides whether it happens.
    std::size_t first_read = program.steps.size();
    while (first_read > 0 && is_read(program.steps[first_read - 1])) --first_read;
    // No read may move out past the end of a conditioned body. E.g. steps [unitary, condition with
    // skip 1, measure, measure] give trailing reads from 2, but the condition raises this to 1 + 1
    // + 1 = 3, so only the last measure moves.
    for (std::size_t i = 0; i < program.steps.size(); ++i) {
        if (program.steps[i].op == DensityStep::Op::condition)
            first_read = std::max(first_read, i + program.steps[i].skip + 1);
    }
    // Moved reads go before those already placed in tail during lowering, keeping program order.
    program.tail.insert(program.tail.begin(), program.steps.begin() + static_cast<std::ptrdiff_t>(first_read),
                        program.steps.end());
    program.steps.resize(first_read);
    // Both lists are checked, since reads may sit in either.
    for (const DensityStep& step : program.steps) require_in_register(step, program.n_clbits);
    for (const DensityStep& step : program.tail) require_in_register(step, program.n_clbits);
    return program;
}

}  // namespace vorn::internal
