#pragma once

#include <pybind11/pybind11.h>

namespace vorn::python {

void bind_state(pybind11::module_& m);
void bind_circuit(pybind11::module_& m);
// run, set_num_threads, num_threads, expval, is_clifford, chosen_method
void bind_simulation(pybind11::module_& m);
// ProbeRun, run_with_probes, from_qasm, to_qasm
void bind_probes_and_qasm(pybind11::module_& m);
// measure, sample
void bind_sampling(pybind11::module_& m);
// Simulation, simulate, counts: many shots from one simulation
void bind_shots(pybind11::module_& m);
// Added to the classes above once they exist: the NumPy view and factory of State, State.evolve,
// and the record access, pickling and copying of both classes.
void bind_state_numpy(pybind11::module_& m);
void bind_records(pybind11::module_& m);
void bind_pickling(pybind11::module_& m);

// Circuit.reset, Circuit.conditioned, Circuit.measurements_collapse
void bind_dynamic_records(pybind11::module_& m);

// Channel, ReadoutError, NoiseModel, with_noise, Circuit.noise, Circuit.readout_error (before
// bind_shots, whose functions take a NoiseModel); Instruction.channel (after bind_records)
void bind_noise(pybind11::module_& m);
void bind_noise_records(pybind11::module_& m);

// Simulation.density_matrix, Simulation.probabilities
void bind_density(pybind11::module_& m);

}  // namespace vorn::python
