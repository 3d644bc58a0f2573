#include "simulation/trajectory_program.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "circuit/gate_shape.h"
#include "simulation/record_walk.h"

namespace vorn::internal {
namespace {

void mark_monomial(TrajectoryStep& step) {
    const std::size_t dim = std::size_t{1} << step.n_qubits;
    for (std::size_t r = 0; r < dim; ++r) {
        std::size_t nonzero = 0;
        for (std::size_t c = 0; c < dim; ++c) {
            if (step.matrix[r * dim + c] != std::complex<double>{}) {
                ++nonzero;
                step.source[r] = static_cast<std::uint8_t>(c);
            }
        }
        if (nonzero != 1) return;
    }
    step.monomial = true;
}

// Builds the shot steps of the records RecordWalk hands over.
class TrajectorySink {
public:
    explicit TrajectorySink(std::vector<TrajectoryStep>& steps) : steps_(steps) {}

    std::vector<TrajectoryStep>& steps() { return steps_; }

    void unitary(const Gate& gate, const GateInfo& info, const std::vector<std::size_t>& map) {
        TrajectoryStep step;
        step.op = TrajectoryStep::Op::gate;
        step.kind = gate.kind;
        step.n_qubits = info.n_qubits;
        for (std::size_t i = 0; i < info.n_qubits; ++i) step.qubits[i] = map[gate.qubits[i]];
        step.matrix = catalog_matrix(gate);
        mark_monomial(step);
        steps_.push_back(std::move(step));
    }

    void measure(const Gate& gate, const std::vector<std::size_t>& map) {
        TrajectoryStep step = on_one_qubit(TrajectoryStep::Op::measure, gate, map);
        step.clbit = gate.clbit;
        steps_.push_back(std::move(step));
    }

    void reset(const Gate& gate, const std::vector<std::size_t>& map) {
        steps_.push_back(on_one_qubit(TrajectoryStep::Op::reset, gate, map));
    }

    // A Pauli channel keeps its cumulative Pauli probabilities; any other its Kraus matrices.
    void channel(const Gate& gate, const Channel& channel, const std::vector<std::size_t>& map) {
        TrajectoryStep step;
        step.op = TrajectoryStep::Op::channel;
        step.n_qubits = channel.n_qubits();
        for (std::size_t i = 0; i < step.n_qubits; ++i) step.qubits[i] = map[gate.qubits[i]];
        if (channel.is_pauli()) {
            double sum = 0.0;
            for (const double p : channel.pauli_probabilities()) step.weights.push_back(sum += p);
        } else {
            for (const Channel::Matrix& k : channel.kraus_matrices())
                step.matrix.insert(step.matrix.end(), k.begin(), k.end());
            step.branches = channel.kraus_matrices().size();
        }
        steps_.push_back(std::move(step));
    }

    void readout(const Gate& gate, const ReadoutError& error, const std::vector<std::size_t>& map) {
        TrajectoryStep step = on_one_qubit(TrajectoryStep::Op::readout, gate, map);
        step.clbit = gate.clbit;
        step.weights = {error.p1_given0, error.p0_given1};
        steps_.push_back(std::move(step));
    }

private:
    static TrajectoryStep on_one_qubit(TrajectoryStep::Op op, const Gate& gate,
                                       const std::vector<std::size_t>& map) {
        TrajectoryStep step;
        step.op = op;
        step.n_qubits = 1;
        step.qubits[0] = map[gate.qubits[0]];
        return step;
    }

    std::vector<TrajectoryStep>& steps_;
};

bool is_dynamic_kind(GateKind kind) {
    return kind == GateKind::reset || kind == GateKind::conditioned || kind == GateKind::noise ||
           kind == GateKind::readout_error;
}

// `seen` holds every circuit already walked (each is walked once: blocks share sub-circuits, and a
// chain of blocks that each hold two copies of the previous one would otherwise be walked
// exponentially often); a walk that finds a dynamic record returns at once.
bool contains_dynamic(const Circuit& circuit, std::vector<const Circuit*>& seen) {
    if (std::find(seen.begin(), seen.end(), &circuit) != seen.end()) return false;
    seen.push_back(&circuit);
    bool found = false;
    for (const DagNode& node : circuit.dag().nodes) {
        const Gate& gate = node.gate;
        if (is_dynamic_kind(gate.kind) ||
            (gate.kind == GateKind::block && gate.sub && contains_dynamic(*gate.sub, seen))) {
            found = true;
            break;
        }
    }
    return found;
}

// A top-level record that starts the part every shot must walk on its own.
bool ends_prefix(const Gate& gate) {
    std::vector<const Circuit*> open;
    return gate.kind == GateKind::measure || is_dynamic_kind(gate.kind) ||
           (gate.kind == GateKind::block && gate.sub && contains_dynamic(*gate.sub, open));
}

bool touches(const TrajectoryStep& step, std::size_t q) {
    for (std::size_t j = 0; j < step.n_qubits; ++j)
        if (step.qubits[j] == q) return true;
    return false;
}

// Moves each measurement and reset that stands outside every conditioned operation back past the
// gates, channels, measurements and resets before it that act on other qubits (it commutes with
// them), up to the last step on its own qubit, a condition, a conditioned step, a readout error or
// a measurement writing the same bit. The qubit is then measured as soon as its last gate is done
// and leaves the shot's state early: in a syndrome round each ancilla is measured and reset right
// after its two cx, not after all of them. The order of draws changes, not the distribution. A
// look back is bounded, so long circuits stay linear.
void measure_early(std::vector<TrajectoryStep>& steps) {
    constexpr std::size_t look_back = 1024;
    std::vector<bool> conditioned(steps.size(), false);
    for (std::size_t c = 0; c < steps.size(); ++c) {
        if (steps[c].op == TrajectoryStep::Op::condition)
            for (std::size_t t = c + 1; t <= c + steps[c].skip && t < steps.size(); ++t)
                conditioned[t] = true;
    }
    auto passable = [](const TrajectoryStep& step) {
        return step.op == TrajectoryStep::Op::gate || step.op == TrajectoryStep::Op::measure ||
               step.op == TrajectoryStep::Op::reset || step.op == TrajectoryStep::Op::channel;
    };
    std::vector<TrajectoryStep> out;
    std::vector<bool> movable;  // per step of out: a step outside conditions that a measurement may pass
    out.reserve(steps.size());
    movable.reserve(steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        TrajectoryStep& step = steps[i];
        const bool free = !conditioned[i] && passable(step);
        std::size_t at = out.size();
        if (free && (step.op == TrajectoryStep::Op::measure || step.op == TrajectoryStep::Op::reset)) {
            const std::size_t q = step.qubits[0];
            const bool writes = step.op == TrajectoryStep::Op::measure;
            while (
                at > 0 && out.size() - at < look_back && movable[at - 1] && !touches(out[at - 1], q) &&
                !(writes && out[at - 1].op == TrajectoryStep::Op::measure && out[at - 1].clbit == step.clbit))
                --at;
        }
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), std::move(step));
        movable.insert(movable.begin() + static_cast<std::ptrdiff_t>(at), free);
    }
    steps = std::move(out);
}

}  // namespace

bool has_dynamic_records(const Circuit& circuit) {
    std::vector<const Circuit*> open;
    return contains_dynamic(circuit, open);
}

bool needs_shot_by_shot(const Circuit& circuit) {
    if (has_dynamic_records(circuit)) return true;
    std::vector<bool> measured(circuit.n_qubits(), false);
    for (const DagNode& node : circuit.dag().nodes) {
        const Gate& gate = node.gate;
        switch (gate.kind) {
            case GateKind::measure:
                if (!gate.qubits.empty() && gate.qubits[0] < measured.size()) measured[gate.qubits[0]] = true;
                continue;
            case GateKind::barrier:
            case GateKind::probe:
                continue;
            default:
                break;
        }
        const std::size_t used = gate.kind == GateKind::block && gate.sub
                                     ? std::min(gate.sub->n_qubits(), gate.qubits.size())
                                     : std::min(gate_shape(gate.kind).n_qubits, gate.qubits.size());
        for (std::size_t i = 0; i < used; ++i) {
            if (gate.qubits[i] < measured.size() && measured[gate.qubits[i]]) return true;
        }
    }
    return false;
}

TrajectoryProgram lower_for_trajectories(const Circuit& circuit, bool measure_early_steps) {
    TrajectoryProgram program;
    program.n_qubits = circuit.n_qubits();
    program.n_clbits = circuit.n_clbits();
    program.prefix = Circuit(circuit.n_qubits());
    const std::vector<DagNode>& nodes = circuit.dag().nodes;
    std::size_t first = 0;
    while (first < nodes.size() && !ends_prefix(nodes[first].gate)) ++first;
    // When the prefix ends at a measurement or reset of qubit q, the records after the last one on
    // q act on other qubits: they move behind it into the steps, so that it (and the measurements
    // measure_early then moves among them) takes its qubit out of every shot's state early.
    std::size_t cut = first;
    if (measure_early_steps && first < nodes.size() &&
        (nodes[first].gate.kind == GateKind::measure || nodes[first].gate.kind == GateKind::reset) &&
        !nodes[first].gate.qubits.empty()) {
        const std::size_t q = nodes[first].gate.qubits[0];
        cut = 0;
        for (std::size_t i = 0; i < first; ++i) {
            const std::vector<std::size_t>& on = nodes[i].gate.qubits;
            if (std::find(on.begin(), on.end(), q) != on.end()) cut = i + 1;
        }
    }
    for (std::size_t i = 0; i < cut; ++i) program.prefix.add(nodes[i].gate);
    const std::vector<std::size_t> map = identity_map(circuit.n_qubits());
    TrajectorySink sink(program.steps);
    RecordWalk<TrajectorySink> walk(sink);
    if (first < nodes.size()) walk.walk(nodes[first].gate, map, true);
    for (std::size_t i = cut; i < first; ++i) walk.walk(nodes[i].gate, map, true);
    for (std::size_t i = first + 1; i < nodes.size(); ++i) walk.walk(nodes[i].gate, map, true);
    if (measure_early_steps) measure_early(program.steps);
    for (const TrajectoryStep& step : program.steps) require_in_register(step, program.n_clbits);
    return program;
}

}  // namespace vorn::internal
