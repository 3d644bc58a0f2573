#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "program/program.h"
#include "vorn/circuit.h"
#include "vorn/simulation.h"
#include "vorn/statevector.h"

// The back ends' factories, each taking the lowered program of a circuit (simulate lowers it once,
// chooses from its traits, and hands it over; the public make_*_simulation functions lower it and
// call the same factory). Each raises the program's refusal with its own prefix before it reads an
// instruction. They live in the back ends' folders; only their declarations are shared here.
namespace vorn::internal {

// The lowering every back end reads: the state starts as |0...0>. With `finite_angles`, a gate
// angle that is NaN or infinite is refused (see Lowering::finite_angles); with `clifford_angles`, a
// gate that is Clifford at its angles counts as Clifford (see Lowering::clifford_angles).
Program lower_for_simulation(const Circuit& circuit, bool finite_angles = false,
                             bool clifford_angles = false);

// simulate() in two steps, for callers that must lower while they hold the circuit and simulate
// after letting it go (the Python module lowers under the interpreter lock and simulates without
// it): the program lowered as `method` needs it, then the simulation of that program. With
// `final_state`, the refusals of expval (a circuit with no single final state).
Program lower_for_method(const Circuit& circuit, Method method, const RunOptions& options);
std::unique_ptr<Simulation> simulate_program(Program&& program, Method method, const RunOptions& options,
                                             bool final_state = false);

std::unique_ptr<Simulation> statevector_backend(Program&& program, const RunOptions& options);
// The state-vector simulation of a final state already computed (a compiled circuit's run), with
// the program's measurements, checked as statevector_backend checks them.
std::unique_ptr<Simulation> statevector_of_state(State state, const Program& program);
std::unique_ptr<Simulation> stabilizer_backend(Program&& program);
std::unique_ptr<Simulation> stabilizer_shot_backend(Program&& program);
std::unique_ptr<Simulation> trajectory_backend(Program&& program);
// The same with the element type of the shots' state vectors from `options`.
std::unique_ptr<Simulation> trajectory_backend(Program&& program, const RunOptions& options);
std::unique_ptr<Simulation> density_backend(Program&& program);
std::unique_ptr<Simulation> frames_backend(Program&& program);

// One noiseless shot of a Clifford program's shot steps (see append_shot_steps) on the tableau, for
// the Pauli-frame back end, which draws every other shot as a Pauli frame relative to this one: one
// byte per step, the outcome of a measurement, 1 for a condition that holds, 0 for anything else
// (noise is left out). A condition that does not hold skips what it covers, which stays 0. The
// tableau's job, declared here so that no back end includes another.
std::vector<std::uint8_t> reference_shot(const std::vector<Instruction>& steps, std::size_t n_qubits,
                                         std::size_t n_clbits, bool by_angle);

}  // namespace vorn::internal
