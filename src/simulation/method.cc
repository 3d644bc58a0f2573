#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "program/program.h"
#include "simulation/backends.h"
#include "simulation/engines.h"
#include "simulation/messages.h"
#include "simulation/method_table.h"
#include "vorn/simulation.h"

namespace vorn {

namespace internal {

Program lower_for_simulation(const Circuit& circuit, bool finite_angles, bool clifford_angles) {
    Lowering lowering;
    lowering.from_zero = true;
    lowering.finite_angles = finite_angles;
    lowering.clifford_angles = clifford_angles;
    return lower(circuit, lowering);
}

namespace {

const MethodRow& row_of(Method method) {
    const MethodRow* row = method_row(method);
    if (row == nullptr) throw std::logic_error(unreachable_method_message);
    return *row;
}

}  // namespace

Program lower_for_method(const Circuit& circuit, Method method, const RunOptions& options) {
    return lower_for_simulation(circuit, options.finite_angles || row_of(method).finite_angles_only,
                                options.clifford_angles);
}

// The method's row decides from the program's traits. With `final_state`, a circuit that resets,
// conditions or holds noise is refused before anything is simulated unless the method keeps a
// final state for it (the density matrix averages it over the outcomes; every other method
// simulates it shot by shot).
std::unique_ptr<Simulation> simulate_program(Program&& program, Method method, const RunOptions& options,
                                             bool final_state) {
    const MethodRow* row = &row_of(method);
    if (final_state && program.traits.dynamic && !row->final_state_when_dynamic)
        throw std::invalid_argument(shot_by_shot_circuit_expval_message(max_density_qubits));
    if (row->method == Method::Auto) row = &auto_row(program.traits);
    if (const char* refusal = row->refusal(program.traits)) throw std::invalid_argument(refusal);
    return row->make(std::move(program), options);
}

}  // namespace internal

namespace {

// The circuit is lowered once and simulated from its program.
std::unique_ptr<Simulation> simulate_circuit(const Circuit& circuit, Method method, const RunOptions& options,
                                             bool final_state) {
    return internal::simulate_program(internal::lower_for_method(circuit, method, options), method, options,
                                      final_state);
}

}  // namespace

// An rz of angle 0 is still non-Clifford: the test looks at kinds only, never at angles.
// Both read the traits alone, gathered in time linear in what the circuit stores.
bool is_clifford(const Circuit& circuit) {
    internal::Lowering lowering;
    lowering.traits_only = true;
    return internal::lower(circuit, lowering).traits.clifford_records();
}

Method chosen_method(const Circuit& circuit) {
    internal::Lowering lowering;
    lowering.from_zero = true;
    lowering.traits_only = true;
    return internal::auto_row(internal::lower(circuit, lowering).traits).method;
}

std::unique_ptr<Simulation> simulate(const Circuit& circuit, Method method) {
    return simulate(circuit, method, RunOptions{});
}

std::unique_ptr<Simulation> simulate(const Circuit& circuit, Method method, const RunOptions& options) {
    return simulate_circuit(circuit, method, options, false);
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
    return expval(circuit, pauli, method, RunOptions{});
}

double expval(const Circuit& circuit, const Hamiltonian& hamiltonian, Method method) {
    return expval(circuit, hamiltonian, method, RunOptions{});
}

double expval(const Circuit& circuit, const std::string& pauli, Method method, const RunOptions& options) {
    return simulate_circuit(circuit, method, options, true)->expval(pauli);
}

double expval(const Circuit& circuit, const Hamiltonian& hamiltonian, Method method, const RunOptions& options) {
    const std::unique_ptr<Simulation> simulation = simulate_circuit(circuit, method, options, true);
    double result = 0.0;
    for (const auto& [coefficient, pauli] : hamiltonian) result += simulation->expval(pauli) * coefficient;
    return result;
}

}  // namespace vorn
