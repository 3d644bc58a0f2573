#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vorn/circuit.h"
#include "vorn/export.h"
#include "vorn/parameters.h"
#include "vorn/simulation.h"
#include "vorn/statevector.h"

// Running one parameterised circuit at many settings. A CompiledCircuit lowers the circuit once,
// with every angle that is an expression left as a slot, and, for wide fusion, plans it once; each
// run copies the lowered program, fills the slots from the values through evaluate_affine (the
// routine Circuit::assign uses), and runs it by the chosen fusion, wide fusion's block matrices
// multiplied out from the filled angles. The result at given values is therefore bit for bit that of the
// bound circuit run the usual way (run, or expval through the state vector), while the circuit is
// neither bound, copied nor walked again. The gradients read the same lowered program.
// The options' precision holds for every run: a single-precision compiled circuit's states are
// single-precision states, bit for bit those of run(circuit.assign(values), options), and its
// expectation values are summed in double from them as expval(State, Hamiltonian) sums them.
namespace vorn {

namespace internal {
struct Program;
struct WideStep;
struct AngleSlot;
}

class VORN_API CompiledCircuit {
public:
    // Lowers the circuit (blocks inlined, every record checked); refuses, as run does, resets,
    // conditioned operations and noise (std::invalid_argument).
    explicit CompiledCircuit(const Circuit& circuit, const RunOptions& options = RunOptions{});

    // The circuit's parameters; every call below takes one value per entry, in this order
    // (std::invalid_argument otherwise).
    const std::vector<Parameter>& parameters() const { return parameters_; }
    std::size_t n_qubits() const { return n_qubits_; }
    const RunOptions& options() const { return options_; }
    // The bytes of the one state a run holds: 2^n amplitudes of 8 bytes in single precision, of 16
    // in double (what a caller running settings side by side counts against the memory).
    std::uint64_t state_bytes() const;

    // The final state from |0...0>, as run(circuit.assign(values), options) gives it.
    State run(const std::vector<double>& values) const;
    // The state-vector simulation of that state (its shots, as simulate(circuit.assign(values),
    // Method::StateVector, options) draws them).
    std::unique_ptr<Simulation> simulate(const std::vector<double>& values) const;
    // <psi|H|psi> of that state, summed term by term as expval(State, Hamiltonian) sums it.
    double expval(const Hamiltonian& hamiltonian, const std::vector<double>& values) const;
    // d<H>/d(parameter) for every parameter by the adjoint method: one forward pass, then one
    // backward pass holding two states, whatever the number of parameters. The pass reads
    // double-precision states: on a circuit compiled in single precision it throws
    // std::invalid_argument.
    std::vector<double> gradient(const Hamiltonian& hamiltonian, const std::vector<double>& values) const;
    // The same derivatives by the parameter-shift rule, each angle that is an expression shifted on
    // its own (so shared parameters and affine expressions add up by the chain rule): the two-term
    // rule for angles whose generator has two eigenvalues, the four-term rule for the rotation angle
    // of a controlled rotation (crx, cry, crz, and theta of cu and cu4), whose generator has three.
    std::vector<double> shift_gradient(const Hamiltonian& hamiltonian, const std::vector<double>& values) const;

    // The lowered program with its slots filled from `values` (for the gradients and sweeps).
    internal::Program filled(const std::vector<double>& values) const;
    // Runs a filled program (slot angles changed at will) by the options' fusion, from |0...0>; with
    // `calling_thread`, every loop on the calling thread (the same bits; for small states, where the
    // worker pool's hand-off costs more than it saves).
    State run_filled(const internal::Program& program, bool calling_thread = false) const;
    // The program's slots (kept apart, so that a run copies the instructions alone).
    const std::vector<internal::AngleSlot>& slots() const { return *slots_; }

private:
    std::shared_ptr<const internal::Program> program_;
    std::shared_ptr<const std::vector<internal::AngleSlot>> slots_;
    // Wide fusion's plan, made with every slot taken as a non-zero angle. The planner asks only
    // whether each gate is diagonal, which for an expression can change only where a rotation's
    // angle is exactly zero: a run that meets one plans again, so every run is the bound circuit's.
    std::shared_ptr<const std::vector<internal::WideStep>> plan_;
    std::vector<bool> planned_diagonal_;  // per slot, whether the plan took its gate as diagonal
    RunOptions options_;
    std::vector<Parameter> parameters_;
    std::size_t n_qubits_ = 0;
};

}  // namespace vorn
