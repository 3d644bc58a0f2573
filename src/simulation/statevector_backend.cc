#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "circuit/gate_shape.h"
#include "simulation/messages.h"
#include "simulation/records.h"
#include "vorn/simulation.h"

namespace vorn {
namespace {

class StateVectorSimulation final : public Simulation {
public:
    StateVectorSimulation(State state, MeasurementList measurements)
        : state_(std::move(state)), measurements_(std::move(measurements)) {}

    std::string_view name() const override { return "state vector"; }

    // All bits of a shot come from one Born-rule draw, so correlations between qubits survive; a
    // later pair naming the same classical bit overwrites an earlier one.
    std::vector<int> sample(std::mt19937& engine) const override {
        const std::size_t index = measure(state_, engine);
        std::vector<int> bits(measurements_.n_clbits, 0);
        for (const auto& [qubit, clbit] : measurements_.pairs)
            bits[clbit] = static_cast<int>((index >> qubit) & 1u);
        return bits;
    }

    double expval(const std::string& pauli) const override { return vorn::expval(state_, pauli); }

private:
    State state_;
    MeasurementList measurements_;
};

}  // namespace

State run(const Circuit& circuit) { return run(circuit, RunOptions{}); }

State run(const Circuit& circuit, const RunOptions& options) {
    const std::size_t n = circuit.n_qubits();
    State state = zero_state(n);
    std::vector<std::size_t> identity(n);
    for (std::size_t q = 0; q < n; ++q) identity[q] = q;
    apply_circuit(state, circuit, identity, nullptr, options);
    return state;
}

// Only the circuit's own records: a block carries no mapping of classical bits, so measurements
// inside blocks are not listed.
MeasurementList collect_measurements(const Circuit& circuit) {
    MeasurementList list;
    list.n_clbits = circuit.n_clbits();
    for (const DagNode& node : circuit.dag().nodes) {
        const Gate& gate = node.gate;
        if (gate.kind != GateKind::measure) continue;
        internal::require_gate_shape("simulate: ", gate);
        list.pairs.emplace_back(gate.qubits[0], gate.clbit);
    }
    return list;
}

// The measurement pairs are checked before the (possibly large) run, so a circuit that cannot be
// sampled is refused without simulating it.
std::unique_ptr<Simulation> make_statevector_simulation(const Circuit& circuit) {
    return make_statevector_simulation(circuit, RunOptions{});
}

std::unique_ptr<Simulation> make_statevector_simulation(const Circuit& circuit, const RunOptions& options) {
    MeasurementList measurements = collect_measurements(circuit);
    internal::require_clbits_in_register(measurements);
    State state = run(circuit, options);
    return std::make_unique<StateVectorSimulation>(std::move(state), std::move(measurements));
}

}  // namespace vorn
