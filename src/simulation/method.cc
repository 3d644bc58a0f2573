#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "simulation/clifford_kinds.h"
#include "simulation/engines.h"
#include "simulation/messages.h"
#include "simulation/trajectory_program.h"
#include "vorn/simulation.h"

namespace vorn {

namespace {

// `open` holds the circuits being walked: a block that (through a hand-made cycle) contains itself
// is no finite Clifford circuit. With `shot_by_shot`, resets and conditioned operations whose
// operation is Clifford count as Clifford too (the tableau runs them shot by shot).
bool is_clifford(const Circuit& circuit, std::vector<const Circuit*>& open, bool shot_by_shot) {
    open.push_back(&circuit);
    for (const DagNode& node : circuit.dag().nodes) {
        internal::poll_interrupt();
        const Gate& gate = node.gate;
        const bool nested =
            gate.kind == GateKind::block || (shot_by_shot && gate.kind == GateKind::conditioned);
        if (nested) {
            if (!gate.sub || std::find(open.begin(), open.end(), gate.sub.get()) != open.end() ||
                !is_clifford(*gate.sub, open, shot_by_shot)) {
                return false;
            }
        } else if (!internal::is_clifford_gate(gate.kind) && !internal::leaves_state_alone(gate.kind) &&
                   !(shot_by_shot && gate.kind == GateKind::reset)) {
            return false;
        }
    }
    open.pop_back();
    return true;
}

bool is_clifford_shot_by_shot(const Circuit& circuit) {
    std::vector<const Circuit*> open;
    return is_clifford(circuit, open, true);
}

// The deferred choice between the two whole-circuit back ends.
Method whole_circuit_method(const Circuit& circuit) {
    std::vector<const Circuit*> open;
    return is_clifford(circuit, open, false) ? Method::Stabilizer : Method::StateVector;
}

// Whether the circuit's meaning needs shots simulated one by one: always for resets and
// conditions; for a measured qubit used again only when the circuit says its measurements
// collapse, since a built circuit reads every measurement from the final state.
bool means_shot_by_shot(const Circuit& circuit) {
    if (internal::has_dynamic_records(circuit)) return true;
    return circuit.measurements_collapse() && internal::needs_shot_by_shot(circuit);
}

// The back end of a circuit simulated shot by shot (resets, conditions, noise). This is the one
// place that chooses it: the tableau for the circuits it can run shot by shot, the state-vector
// trajectories for every other.
Method shot_by_shot_method(const Circuit& circuit) {
    return is_clifford_shot_by_shot(circuit) ? Method::Stabilizer : Method::Trajectory;
}

}  // namespace

// An rz of angle 0 is still non-Clifford: the test looks at kinds only, never at angles.
bool is_clifford(const Circuit& circuit) {
    std::vector<const Circuit*> open;
    return is_clifford(circuit, open, false);
}

Method chosen_method(const Circuit& circuit) {
    if (means_shot_by_shot(circuit)) return shot_by_shot_method(circuit);
    return whole_circuit_method(circuit);
}

std::unique_ptr<Simulation> simulate(const Circuit& circuit, Method method) {
    return simulate(circuit, method, RunOptions{});
}

std::unique_ptr<Simulation> simulate(const Circuit& circuit, Method method, const RunOptions& options) {
    if (method == Method::Auto) method = chosen_method(circuit);
    switch (method) {
        case Method::StateVector:
            // The state vector honours what the circuit means: shot by shot when it needs that.
            if (means_shot_by_shot(circuit)) return make_trajectory_simulation(circuit);
            return make_statevector_simulation(circuit, options);
        case Method::Stabilizer:
            if (means_shot_by_shot(circuit)) {
                if (!is_clifford_shot_by_shot(circuit))
                    throw std::invalid_argument(internal::requires_clifford_message);
                return make_stabilizer_shot_simulation(circuit);
            }
            if (!is_clifford(circuit)) throw std::invalid_argument(internal::requires_clifford_message);
            return make_stabilizer_simulation(circuit);
        case Method::Trajectory:
            if (!internal::needs_shot_by_shot(circuit))
                return simulate(circuit, whole_circuit_method(circuit), options);
            return make_trajectory_simulation(circuit);
        case Method::Auto:
            break;
    }
    throw std::logic_error(internal::unreachable_method_message);
}

std::vector<int> sample(const Circuit& circuit, std::mt19937& engine, Method method) {
    return simulate(circuit, method)->sample(engine);
}

std::vector<int> sample(const Circuit& circuit, Method method) {
    return sample(circuit, internal::default_sample_engine(), method);
}

std::vector<std::uint8_t> sample_many(const Circuit& circuit, std::mt19937& engine, std::size_t shots,
                                      Method method) {
    if (shots == 0) throw std::invalid_argument(internal::zero_shots_message);
    return simulate(circuit, method)->sample_many(engine, shots);
}

double expval(const Circuit& circuit, const std::string& pauli, Method method) {
    return simulate(circuit, method)->expval(pauli);
}

double expval(const Circuit& circuit, const Hamiltonian& hamiltonian, Method method) {
    const std::unique_ptr<Simulation> simulation = simulate(circuit, method);
    double result = 0.0;
    for (const auto& [coefficient, pauli] : hamiltonian) result += simulation->expval(pauli) * coefficient;
    return result;
}

}  // namespace vorn
