#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "circuit/bound.h"
#include "circuit/clifford_angles.h"
#include "circuit/condition.h"
#include "circuit/expansion.h"
#include "circuit/gate_catalog.h"
#include "circuit/gate_shape.h"
#include "circuit/messages.h"
#include "program/messages.h"
#include "program/program.h"
#include "vorn/noise.h"
#include "vorn/statevector.h"

namespace vorn::internal {
namespace {

using Map = std::vector<std::size_t>;

// The one walk over a circuit's records (see program.h). Records are lowered depth first through
// blocks and conditioned operations; `map` takes a record's qubit entries to state qubits, and is
// null inside a record that was refused, where only the traits are still gathered. `open` holds
// the circuits being walked, so that a block that (through a hand-made cycle) contains itself is
// refused rather than followed for ever.
class Walker {
public:
    Walker(const Circuit& circuit, const Lowering& how) : circuit_(circuit), how_(how) {}

    Program lower() {
        const std::size_t n = circuit_.n_qubits();
        program_.n_qubits = n;
        program_.n_clbits = circuit_.n_clbits();
        Traits& traits = program_.traits;
        traits.measurements_collapse = circuit_.measurements_collapse();
        traits.by_angle = how_.clifford_angles;
        traits.first_named.assign(n, npos);
        traits.prefix_record = npos;
        top_map_ = how_.qubit_map != nullptr ? *how_.qubit_map : identity_map(n);
        state_qubits_ = how_.qubit_map != nullptr ? how_.state_qubits : n;
        last_named_.assign(n, 0);
        acted_.assign(n, false);
        measured_.assign(n, false);
        open_.push_back(&circuit_);
        const std::vector<DagNode>& nodes = circuit_.dag().nodes;
        if (!how_.traits_only) program_.instructions.reserve(nodes.size());
        program_.record_start.reserve(nodes.size() + 1);
        for (record_ = 0; record_ < nodes.size(); ++record_) {
            program_.record_start.push_back(program_.instructions.size());
            top_record(nodes[record_].gate);
        }
        program_.record_start.push_back(program_.instructions.size());
        if (traits.prefix_record == npos) {
            traits.prefix_record = traits.early_cut = nodes.size();
            traits.prefix_end = program_.instructions.size();
        }
        return std::move(program_);
    }

private:
    // A record of the circuit itself: besides lowering it, the facts that concern top-level records
    // only (left-out resets, measured qubits used again, the end of the shots' prefix).
    void top_record(const Gate& gate) {
        Traits& traits = program_.traits;
        const std::size_t n = program_.n_qubits;
        if (left_out(gate)) {
            ++traits.dropped_resets;
            return;
        }
        note_reuse(gate);
        record_kind_ = gate.kind;
        const bool was_dynamic = traits.dynamic;
        record(gate, how_.traits_only ? nullptr : &top_map_, true);
        if (traits.prefix_record == npos &&
            (gate.kind == GateKind::measure || (!was_dynamic && traits.dynamic))) {
            traits.prefix_record = record_;
            traits.prefix_end = program_.record_start[record_];
            traits.early_cut = record_;
            if ((gate.kind == GateKind::measure || gate.kind == GateKind::reset) && !gate.qubits.empty() &&
                gate.qubits[0] < n)
                traits.early_cut = last_named_[gate.qubits[0]];
        }
        for (const std::size_t q : gate.qubits) {
            if (q >= n) continue;
            if (traits.first_named[q] == npos) traits.first_named[q] = record_;
            if (traits.prefix_record == npos) last_named_[q] = record_ + 1;
            if (gate.kind != GateKind::barrier && gate.kind != GateKind::probe) acted_[q] = true;
        }
        if (gate.kind == GateKind::measure && !gate.qubits.empty() && gate.qubits[0] < n)
            measured_[gate.qubits[0]] = true;
    }

    // A reset of a qubit that nothing has acted on yet, on a state that starts as |0...0>, left out
    // when the circuit reads as other tools read it (its measurements collapse).
    bool left_out(const Gate& gate) const {
        return how_.from_zero && circuit_.measurements_collapse() && gate.kind == GateKind::reset &&
               !gate.qubits.empty() && gate.qubits[0] < acted_.size() && !acted_[gate.qubits[0]];
    }

    // Whether the record acts on a qubit that one of the circuit's own measurements has read.
    void note_reuse(const Gate& gate) {
        if (gate.kind == GateKind::measure || gate.kind == GateKind::barrier || gate.kind == GateKind::probe)
            return;
        const std::size_t used = gate.kind == GateKind::block && gate.sub
                                     ? std::min(gate.sub->n_qubits(), gate.qubits.size())
                                     : std::min(gate_shape(gate.kind).n_qubits, gate.qubits.size());
        for (std::size_t i = 0; i < used; ++i) {
            if (gate.qubits[i] < measured_.size() && measured_[gate.qubits[i]])
                program_.traits.reuses_measured = true;
        }
    }

    // `top`: the circuit's own records and those of its conditioned operations, whose measurements
    // and readout errors write the register (a block carries no mapping of classical bits).
    void record(const Gate& gate, const Map* map, bool top) {
        if (++visited_ % 256 == 0) poll_interrupt();  // a clock read per record would cost more than the record
        // Gates are data: the catalog row says what the state vector and the tableau need, so a new
        // kind adds no case here. Every other record type is named.
        const GateInfo* row = gate_info(gate.kind);
        if (row == nullptr) {
            // A value past the kinds this build knows (only a cast makes one): no tableau can take
            // it, the state vector passes it by as acting on nothing, the shot back ends refuse it.
            not_clifford();
            if (Instruction* nothing = add(map, Instruction::Op::gate)) nothing->kind = gate.kind;
            return;
        }
        switch (row->type) {
            case RecordType::gate:
                unitary(gate, map);
                return;
            case RecordType::measure:
                measure(gate, map, top);
                return;
            case RecordType::barrier:
                add(map, Instruction::Op::fence);
                return;
            case RecordType::probe:
                probe(gate, map);
                return;
            case RecordType::block:
                block(gate, map);
                return;
            case RecordType::reset:
                reset(gate, map);
                return;
            case RecordType::conditioned:
                conditioned(gate, map, top);
                return;
            case RecordType::noise:
                channel(gate, map);
                return;
            case RecordType::readout_error:
                readout(gate, map, top);
                return;
        }
    }

    void probe(const Gate& gate, const Map* map) {
        if (Instruction* capture = add(map, Instruction::Op::probe)) capture->label = gate.label;
    }

    void unitary(const Gate& gate, const Map* map) {
        const GateInfo& info = *gate_info(gate.kind);
        if (!info.clifford) {
            // An angle that is an expression may take any value: Clifford by kind only.
            const bool at_angles = !gate.symbolic() && gate.params.size() >= info.n_angles &&
                                   clifford_at_angles(gate.kind, gate.params.data());
            if (at_angles) {
                not_clifford_by_kind();
            } else {
                not_clifford();
            }
        }
        if (!shaped(gate)) return;
        if (how_.finite_angles && !gate.symbolic()) require_finite_angles(gate, info);
        Instruction* instruction = add_on(gate, info.n_qubits, map, Instruction::Op::gate);
        if (instruction == nullptr) return;
        instruction->kind = gate.kind;
        instruction->angles.assign(gate.params.begin(),
                                   gate.params.begin() + static_cast<std::ptrdiff_t>(info.n_angles));
        if (gate.symbolic()) add_slots(gate, info);
    }

    void add_slots(const Gate& gate, const GateInfo& info) {
        if (slot_index_.empty()) {
            const std::vector<Parameter>& parameters = circuit_.parameters();
            for (std::size_t i = 0; i < parameters.size(); ++i) slot_index_[parameters[i].id] = i;
        }
        for (std::size_t a = 0; a < info.n_angles && a < gate.angle_exprs.size(); ++a) {
            const AngleExpr& expr = gate.angle_exprs[a];
            if (expr.is_constant()) continue;
            AngleSlot slot{program_.instructions.size() - 1, a, expr.constant, {}, {}};
            for (const AngleTerm& term : expr.terms) {
                slot.parameters.push_back(slot_index_.at(term.parameter.id));
                slot.coefficients.push_back(term.coefficient);
            }
            program_.slots.push_back(std::move(slot));
        }
    }

    void require_finite_angles(const Gate& gate, const GateInfo& info) const {
        for (std::size_t i = 0; i < info.n_angles; ++i) {
            if (!std::isfinite(gate.params[i]))
                throw std::invalid_argument(non_finite_angle_message(record_, gate_shape(record_kind_).name,
                                                                     info.name, gate.params[i]));
        }
    }

    // Only the register reads a measurement's qubit: inside a block it is a fence and nothing more.
    void measure(const Gate& gate, const Map* map, bool top) {
        if (!top) {
            add(map, Instruction::Op::fence);
            return;
        }
        if (gate.qubits.empty()) {
            const std::string text = short_record_message("simulate: ", "measure", 1, "qubits", 0);
            if (depth_ == 0) {
                if (!program_.measurement_refusal)
                    program_.measurement_refusal = Refusal{record_, text, true};
            } else {
                refuse(short_record_message("", "measure", 1, "qubits", 0));
            }
            add(map, Instruction::Op::fence);
            return;
        }
        if (depth_ == 0) program_.measurements.emplace_back(gate.qubits[0], gate.clbit);
        if (Instruction* instruction = add(map, Instruction::Op::measure)) {
            instruction->clbit = gate.clbit;
            if (gate.qubits[0] < map->size()) instruction->qubits = {(*map)[gate.qubits[0]]};
        }
    }

    void reset(const Gate& gate, const Map* map) {
        Traits& traits = program_.traits;
        traits.clifford = traits.clifford_by_angle = false;
        traits.dynamic = true;
        if (refused_for_single_state(gate) || !shaped(gate)) return;
        add_on(gate, 1, map, Instruction::Op::reset);
    }

    void channel(const Gate& gate, const Map* map) {
        Traits& traits = program_.traits;
        traits.clifford = traits.clifford_by_angle = false;
        traits.dynamic = traits.noisy = true;
        if (refused_for_single_state(gate)) return;
        const std::shared_ptr<const Channel> channel = channel_of_record(gate);
        if (!channel || !channel->is_pauli()) {
            traits.clifford_for_shots = traits.clifford_for_shots_by_angle = false;
            traits.pauli_noise = false;
        }
        if (!channel) return;
        Instruction* instruction = add_on(gate, channel->n_qubits(), map, Instruction::Op::channel);
        if (instruction == nullptr) return;
        instruction->channel = channel;
        if (channel->is_pauli()) {
            double sum = 0.0;
            for (const double p : channel->pauli_probabilities()) instruction->weights.push_back(sum += p);
        }
    }

    // Equal records hold equal channels: they share one, made and checked once (a noise model
    // writes the same few channels after every gate).
    std::shared_ptr<const Channel> channel_of_record(const Gate& gate) {
        std::vector<std::uint64_t> key;
        key.reserve(gate.params.size());
        for (const double p : gate.params) key.push_back(std::bit_cast<std::uint64_t>(p));
        const auto known = channels_.find(key);
        if (known != channels_.end() && gate.qubits.size() >= known->second->n_qubits()) return known->second;
        try {
            auto made = std::make_shared<const Channel>(channel_of(gate));
            channels_.emplace(std::move(key), made);
            return made;
        } catch (const std::invalid_argument& error) {
            refuse(error.what(), true);
            return nullptr;
        }
    }

    void readout(const Gate& gate, const Map* map, bool top) {
        Traits& traits = program_.traits;
        traits.clifford = traits.clifford_by_angle = false;
        traits.dynamic = traits.noisy = true;
        if (refused_for_single_state(gate)) return;
        ReadoutError error;
        try {
            error = readout_error_of(gate);
        } catch (const std::invalid_argument& failure) {
            refuse(failure.what(), true);
            return;
        }
        if (!top) return;
        if (Instruction* instruction = add_on(gate, 1, map, Instruction::Op::readout)) {
            instruction->clbit = gate.clbit;
            instruction->weights = {error.p1_given0, error.p0_given1};
        }
    }

    void block(const Gate& gate, const Map* map) {
        if (!gate.sub) {
            refuse(null_block_message("", gate.label));
            not_clifford();
            return;
        }
        const bool short_list = gate.qubits.size() < gate.sub->n_qubits();
        const bool cycle = is_open(gate.sub.get());
        if (short_list) {
            refuse(short_block_message("", gate.label, gate.qubits.size(), gate.sub->n_qubits()));
        } else if (cycle) {
            refuse(self_block_message("", gate.label));
        }
        if (cycle) {
            not_clifford();
            return;
        }
        Map inner;
        const Map* sub_map = short_list ? nullptr : sub_map_of(gate, map, inner);
        add(sub_map, Instruction::Op::block_edge);
        walk(*gate.sub, sub_map, false);
        add(sub_map, Instruction::Op::block_edge);
    }

    void conditioned(const Gate& gate, const Map* map, bool top) {
        Traits& traits = program_.traits;
        traits.clifford = traits.clifford_by_angle = false;
        traits.dynamic = true;
        const bool cycle = gate.sub && is_open(gate.sub.get());
        if (refused_for_single_state(gate)) {
            if (gate.sub && !cycle) walk(*gate.sub, nullptr, top);
            if (!gate.sub || cycle) not_clifford_for_shots();
            return;
        }
        if (!gate.sub || cycle) {
            refuse(malformed_conditioned_text);
            not_clifford_for_shots();
            return;
        }
        const bool sound = gate.qubits.size() >= gate.sub->n_qubits() && condition_params_sound(gate.params);
        if (!sound) refuse(malformed_conditioned_text);
        Map inner;
        const Map* sub_map = sound ? sub_map_of(gate, map, inner) : nullptr;
        const std::size_t at = program_.instructions.size();
        if (sub_map != nullptr) {
            const Condition condition = read_condition(gate);
            Instruction* test = add(sub_map, Instruction::Op::condition);
            test->bits = condition.bits;
            test->value = condition.value;
        }
        walk(*gate.sub, sub_map, top);
        if (sub_map != nullptr) program_.instructions[at].skip = program_.instructions.size() - at - 1;
    }

    // Without a map only traits are gathered, and walking a circuit again in the same role adds
    // nothing to them (see Traits): each distinct sub-circuit is walked once, however often blocks
    // place it.
    void walk(const Circuit& circuit, const Map* map, bool top) {
        if (map == nullptr && !gathered_.emplace(&circuit, top).second) return;
        ++depth_;
        open_.push_back(&circuit);
        for (const DagNode& node : circuit.dag().nodes) record(node.gate, map, top);
        open_.pop_back();
        --depth_;
    }

    // The map of a block's or conditioned operation's circuit: inner qubit i is outer entry
    // gate.qubits[i]. Null (traits only) inside a refused record or when an entry is refused.
    const Map* sub_map_of(const Gate& gate, const Map* map, Map& inner) {
        if (map == nullptr) return nullptr;
        inner.resize(gate.sub->n_qubits());
        for (std::size_t i = 0; i < inner.size(); ++i) {
            if (gate.qubits[i] >= map->size()) {
                refuse(unmapped_qubit_message(gate.qubits[i], map->size()), true);
                return nullptr;
            }
            inner[i] = (*map)[gate.qubits[i]];
        }
        return &inner;
    }

    // The first `count` qubit entries through the map, each checked, into `out`.
    bool translate(const Gate& gate, std::size_t count, const Map& map, QubitList& out) {
        out.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            if (gate.qubits[i] >= map.size()) {
                refuse(unmapped_qubit_message(gate.qubits[i], map.size()), true);
                return false;
            }
            out[i] = map[gate.qubits[i]];
            if (out[i] >= state_qubits_) {
                refuse(state_qubit_message(out[i], state_qubits_), true);
                return false;
            }
            for (std::size_t j = 0; j < i; ++j) {
                if (out[j] == out[i]) {
                    refuse(repeated_qubit_message(out[i]), true);
                    return false;
                }
            }
        }
        return true;
    }

    // As many qubit entries and angles as the kind reads.
    bool shaped(const Gate& gate) {
        const GateShape shape = gate_shape(gate.kind);
        if (gate.qubits.size() < shape.n_qubits) {
            refuse(short_record_message("", shape.name, shape.n_qubits, "qubits", gate.qubits.size()));
            return false;
        }
        if (gate.params.size() < shape.n_angles) {
            refuse(short_record_message("", shape.name, shape.n_angles, "angles", gate.params.size()));
            return false;
        }
        return true;
    }

    // A new instruction at the end of the program, or null (nothing is emitted) without a map.
    Instruction* add(const Map* map, Instruction::Op code) {
        if (map == nullptr) return nullptr;
        Instruction& instruction = program_.instructions.emplace_back();
        instruction.op = code;
        return &instruction;
    }

    // The same on the record's first `count` qubits through the map, or null when one is refused.
    Instruction* add_on(const Gate& gate, std::size_t count, const Map* map, Instruction::Op code) {
        Instruction* instruction = add(map, code);
        if (instruction != nullptr && !translate(gate, count, *map, instruction->qubits)) {
            program_.instructions.pop_back();
            return nullptr;
        }
        return instruction;
    }

    void refuse(std::string text, bool prefixed = false) {
        if (!program_.refusal) program_.refusal = Refusal{record_, std::move(text), prefixed, depth_ > 0};
    }

    bool refused_for_single_state(const Gate& gate) {
        if (!how_.single_state) return false;
        refuse(single_state_text(gate.kind));
        return true;
    }

    void not_clifford() {
        not_clifford_by_kind();
        Traits& traits = program_.traits;
        traits.clifford_by_angle = traits.clifford_for_shots_by_angle = traits.clifford_any_channel_by_angle =
            false;
    }

    // A gate the tableau takes only at its angles.
    void not_clifford_by_kind() {
        Traits& traits = program_.traits;
        traits.clifford = traits.clifford_for_shots = traits.clifford_any_channel = false;
    }

    // A conditioned operation without a circuit: not even shot by shot, whatever the channels.
    void not_clifford_for_shots() {
        Traits& traits = program_.traits;
        traits.clifford_for_shots = traits.clifford_any_channel = false;
        traits.clifford_for_shots_by_angle = traits.clifford_any_channel_by_angle = false;
    }

    bool is_open(const Circuit* circuit) const {
        return std::find(open_.begin(), open_.end(), circuit) != open_.end();
    }

    const Circuit& circuit_;
    const Lowering& how_;
    Program program_;
    Map top_map_;
    std::size_t state_qubits_ = 0;
    std::size_t record_ = 0;               // the top-level record being lowered
    GateKind record_kind_ = GateKind::id;  // and its kind
    std::size_t depth_ = 0;   // 0 for the circuit's own records
    std::size_t visited_ = 0;  // records walked, blocks' included
    std::vector<const Circuit*> open_;
    std::vector<std::size_t> last_named_;
    std::vector<bool> acted_;
    std::vector<bool> measured_;
    std::map<std::vector<std::uint64_t>, std::shared_ptr<const Channel>> channels_;
    std::set<std::pair<const Circuit*, bool>> gathered_;  // walked without a map, and whether as top
    std::unordered_map<std::uint64_t, std::size_t> slot_index_;  // parameter id -> index in parameters()
};

}  // namespace

Program lower(const Circuit& circuit, const Lowering& lowering) {
    if (!lowering.symbolic) require_bound(circuit);
    if (!lowering.traits_only) require_expandable(circuit, "vorn: ");
    return Walker(circuit, lowering).lower();
}

void require_sound(const Program& program, const std::string& prefix, Measurements measurements) {
    const std::optional<Refusal>& record = program.refusal;
    const std::optional<Refusal>& measurement = program.measurement_refusal;
    if (measurements == Measurements::in_order && measurement &&
        (!record || measurement->record < record->record))
        throw std::invalid_argument(measurement->message(prefix));
    if (record) throw std::invalid_argument(record->message(prefix));
}

void require_sound_measurements(const Program& program) {
    if (program.measurement_refusal) throw std::invalid_argument(program.measurement_refusal->text);
}

}  // namespace vorn::internal
