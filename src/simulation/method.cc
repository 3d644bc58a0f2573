#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "simulation/clifford_kinds.h"
#include "simulation/engines.h"
#include "simulation/messages.h"
#include "simulation/trajectory_program.h"
#include "vorn/noise.h"
#include "vorn/simulation.h"

namespace vorn {

namespace {

// What the tableau may take besides Clifford gates and measurements.
struct Allowed {
    bool shot_by_shot = false;  // resets, conditioned operations with a Clifford operation, readout errors
    bool pauli_channels = false;
    bool any_channel = false;  // only to tell which refusal a circuit gets
};

// `open` holds the circuits being walked: a block that (through a hand-made cycle) contains itself
// is no finite Clifford circuit.
bool is_clifford(const Circuit& circuit, std::vector<const Circuit*>& open, Allowed allowed) {
    open.push_back(&circuit);
    for (const DagNode& node : circuit.dag().nodes) {
        internal::poll_interrupt();
        const Gate& gate = node.gate;
        bool fits = internal::is_clifford_gate(gate.kind) || internal::leaves_state_alone(gate.kind);
        switch (gate.kind) {
            case GateKind::block:
            case GateKind::conditioned:
                if (gate.kind == GateKind::conditioned && !allowed.shot_by_shot) break;
                fits = gate.sub && std::find(open.begin(), open.end(), gate.sub.get()) == open.end() &&
                       is_clifford(*gate.sub, open, allowed);
                break;
            case GateKind::reset:
            case GateKind::readout_error:
                fits = allowed.shot_by_shot;
                break;
            case GateKind::noise:
                fits = allowed.any_channel || (allowed.pauli_channels && channel_of(gate).is_pauli());
                break;
            default:
                break;
        }
        if (!fits) return false;
    }
    open.pop_back();
    return true;
}

// Whether the tableau can run the circuit shot by shot: Clifford gates (conditioned ones and those
// in blocks included), measurements, resets, Pauli channels and readout errors.
bool is_clifford_shot_by_shot(const Circuit& circuit) {
    std::vector<const Circuit*> open;
    return is_clifford(circuit, open, Allowed{true, true, false});
}

// The refusal of a circuit the tableau cannot run shot by shot: its channels, if with any channel
// allowed it would fit, else its gates.
const char* shot_by_shot_refusal(const Circuit& circuit) {
    std::vector<const Circuit*> open;
    return is_clifford(circuit, open, Allowed{true, true, true}) ? internal::requires_pauli_noise_message
                                                                 : internal::requires_clifford_message;
}

// The deferred choice between the two whole-circuit back ends.
Method whole_circuit_method(const Circuit& circuit) {
    std::vector<const Circuit*> open;
    return is_clifford(circuit, open, Allowed{}) ? Method::Stabilizer : Method::StateVector;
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

// Every method but the density matrix simulates a circuit that resets, conditions or holds noise
// shot by shot, and so has no final state to take an expectation value on; refused before anything
// is simulated.
void require_final_state(const Circuit& circuit, Method method) {
    switch (method) {
        case Method::Auto:
        case Method::StateVector:
        case Method::Stabilizer:
        case Method::Trajectory:
            if (internal::has_dynamic_records(circuit))
                throw std::invalid_argument(
                    internal::shot_by_shot_circuit_expval_message(max_density_qubits));
            return;
        case Method::DensityMatrix:
            return;
    }
}

}  // namespace

// An rz of angle 0 is still non-Clifford: the test looks at kinds only, never at angles.
bool is_clifford(const Circuit& circuit) {
    std::vector<const Circuit*> open;
    return is_clifford(circuit, open, Allowed{});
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
                    throw std::invalid_argument(shot_by_shot_refusal(circuit));
                return make_stabilizer_shot_simulation(circuit);
            }
            if (!is_clifford(circuit)) throw std::invalid_argument(internal::requires_clifford_message);
            return make_stabilizer_simulation(circuit);
        case Method::Trajectory:
            if (!internal::needs_shot_by_shot(circuit))
                return simulate(circuit, whole_circuit_method(circuit), options);
            return make_trajectory_simulation(circuit);
        case Method::DensityMatrix:
            return make_density_matrix_simulation(circuit);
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
    require_final_state(circuit, method);
    return simulate(circuit, method)->expval(pauli);
}

double expval(const Circuit& circuit, const Hamiltonian& hamiltonian, Method method) {
    require_final_state(circuit, method);
    const std::unique_ptr<Simulation> simulation = simulate(circuit, method);
    double result = 0.0;
    for (const auto& [coefficient, pauli] : hamiltonian) result += simulation->expval(pauli) * coefficient;
    return result;
}

}  // namespace vorn
