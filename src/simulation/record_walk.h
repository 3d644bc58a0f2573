#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "circuit/condition.h"
#include "circuit/gate_catalog.h"
#include "circuit/gate_shape.h"
#include "simulation/messages.h"
#include "vorn/circuit.h"
#include "vorn/noise.h"

// The walk that lowers a circuit into flat steps, shared by the density-matrix and the shot-by-shot
// programs: blocks and conditioned operations are inlined with their qubit maps, and every record is
// checked here, once, with "simulate: " errors. The sink only builds its own kind of step; `map`
// takes a record's qubit entries to the circuit's qubits.
//   unitary(gate, info, map)     a unitary record other than id
//   measure(gate, map)           a measurement that writes the register
//   reset(gate, map)
//   channel(gate, channel, map)
//   readout(gate, error, map)    a readout error on a bit of the register
//   steps()                      the steps so far, where the walk itself puts a condition's step
//                                (op condition, bits, value, and `skip`: the number of steps of
//                                the operation after it)
namespace vorn::internal {

template <class Sink>
class RecordWalk {
public:
    using Step = typename std::remove_reference_t<decltype(std::declval<Sink&>().steps())>::value_type;

    explicit RecordWalk(Sink& sink) : sink_(sink) {}

    // `top` is true for the circuit's own records: only those measurements write the register, as a
    // block carries no mapping of classical bits. A conditioned operation's records are the enclosing
    // circuit's own, so its measurements write too.
    void walk(const Circuit& circuit, const std::vector<std::size_t>& map, bool top) {
        open_.push_back(&circuit);
        for (const DagNode& node : circuit.dag().nodes) walk(node.gate, map, top);
        open_.pop_back();
    }

    void walk(const Gate& gate, const std::vector<std::size_t>& map, bool top) {
        switch (gate.kind) {
            case GateKind::barrier:
            case GateKind::probe:
                return;
            case GateKind::measure:
                require_gate_shape(prefix_text, gate);
                if (top) sink_.measure(gate, map);
                return;
            case GateKind::reset:
                require_gate_shape(prefix_text, gate);
                sink_.reset(gate, map);
                return;
            case GateKind::noise:
                sink_.channel(gate, channel_of(gate), map);
                return;
            case GateKind::readout_error: {
                const ReadoutError error = readout_error_of(gate);
                if (top) sink_.readout(gate, error, map);
                return;
            }
            case GateKind::block:
                require_sound_block(prefix_text, gate, open_);
                walk(*gate.sub, block_map(gate, map), false);
                return;
            case GateKind::conditioned: {
                require_sound_conditioned(prefix_text, gate);
                if (std::find(open_.begin(), open_.end(), gate.sub.get()) != open_.end())
                    throw std::invalid_argument(std::string(prefix_text) +
                                                "a conditioned record is malformed");
                std::vector<Step>& steps = sink_.steps();
                const std::size_t at = steps.size();
                const Condition condition = read_condition(gate);
                Step step;
                step.op = Step::Op::condition;
                step.bits = condition.bits;
                step.value = condition.value;
                steps.push_back(std::move(step));
                walk(*gate.sub, block_map(gate, map), top);
                steps[at].skip = steps.size() - at - 1;
                return;
            }
            default:
                break;
        }
        const GateInfo* info = gate_info(gate.kind);
        if (info == nullptr || info->matrix == nullptr) {
            throw std::invalid_argument(std::string(prefix_text) + "unknown gate kind " +
                                        std::to_string(static_cast<std::uint32_t>(gate.kind)));
        }
        require_gate_shape(prefix_text, gate);
        if (gate.kind == GateKind::id) return;
        sink_.unitary(gate, *info, map);
    }

private:
    static constexpr const char* prefix_text = "simulate: ";

    Sink& sink_;
    std::vector<const Circuit*> open_;
};

// Refuses a lowered step that reads or writes a classical bit outside the register. Steps with an op
// `measure` or `readout` write step.clbit; a condition reads step.bits.
template <class Step>
void require_in_register(const Step& step, std::size_t n_clbits) {
    for (const std::size_t bit : step.bits) {
        if (bit >= n_clbits) throw std::invalid_argument(condition_clbit_outside_message(bit, n_clbits));
    }
    if ((step.op == Step::Op::measure || step.op == Step::Op::readout) && step.clbit >= n_clbits)
        throw std::invalid_argument(written_clbit_outside_message(step.clbit, n_clbits));
}

}  // namespace vorn::internal
