#pragma once

#include <pybind11/pybind11.h>

#include "vorn/circuit.h"
#include "vorn/noise.h"
#include "vorn/simulation.h"
#include "vorn/statevector.h"

// The module is registered class first: every class is declared (name, docstring) before any
// member or function is defined, so that every signature names the Python class of its arguments
// and results, whichever file defines it. One file per class holds its declaration and members
// (<class>_bindings.cc); the module-level functions sit in files by job (*_functions.cc).
namespace vorn::python {

using StateClass = pybind11::classh<State>;
using CircuitClass = pybind11::classh<Circuit>;
using ProbeRunClass = pybind11::classh<ProbeRun>;
using ChannelClass = pybind11::classh<Channel>;
using ReadoutErrorClass = pybind11::classh<ReadoutError>;
using NoiseModelClass = pybind11::classh<NoiseModel>;
using SimulationClass = pybind11::classh<Simulation>;
using InstructionClass = pybind11::classh<Gate>;
using ParameterClass = pybind11::classh<Parameter>;
using ParameterVectorClass = pybind11::classh<ParameterVector>;
using AngleExprClass = pybind11::classh<AngleExpr>;

// The classes, in the order module.cc declares them (the order the stubs list them in).
StateClass declare_state(pybind11::module_& m);
CircuitClass declare_circuit(pybind11::module_& m);
ProbeRunClass declare_probe_run(pybind11::module_& m);
ChannelClass declare_channel(pybind11::module_& m);
ReadoutErrorClass declare_readout_error(pybind11::module_& m);
NoiseModelClass declare_noise_model(pybind11::module_& m);
SimulationClass declare_simulation(pybind11::module_& m);
InstructionClass declare_instruction(pybind11::module_& m);
ParameterClass declare_parameter(pybind11::module_& m);
ParameterVectorClass declare_parameter_vector(pybind11::module_& m);
AngleExprClass declare_angle_expr(pybind11::module_& m);

// Their members.
void define_state(StateClass& state);
void define_circuit(CircuitClass& circuit);
void define_circuit_algebra(CircuitClass& circuit);  // compose, inverse, depth, ==, ...
void define_probe_run(ProbeRunClass& probe_run);
void define_channel(ChannelClass& channel);
void define_readout_error(ReadoutErrorClass& readout_error);
void define_noise_model(NoiseModelClass& noise_model);
void define_simulation(SimulationClass& simulation);
void define_instruction(InstructionClass& instruction);
void define_parameter(ParameterClass& parameter);
void define_parameter_vector(ParameterVectorClass& vector);
void define_angle_expr(AngleExprClass& expr);
void define_angle_arithmetic(ParameterClass& parameter, AngleExprClass& expr);
void define_circuit_parameters(CircuitClass& circuit);  // parameters, assign

// The module-level functions, by job.
void bind_run_functions(pybind11::module_& m);     // run, run_with_probes
void bind_thread_functions(pybind11::module_& m);  // set_num_threads, num_threads
void bind_expval_functions(pybind11::module_& m);  // expval of a state or a circuit
void bind_method_functions(pybind11::module_& m);  // is_clifford, chosen_method
void bind_qasm_functions(pybind11::module_& m);    // from_qasm, to_qasm
void bind_shot_functions(pybind11::module_& m);    // measure, sample, simulate, counts
void bind_noise_functions(pybind11::module_& m);   // with_noise
void bind_catalog_functions(pybind11::module_& m);  // gate_catalog, gate_matrix
// DistributedState, and the comm= overloads of simulate and counts (after theirs)
void bind_distributed(pybind11::module_& m);
void bind_compiled_functions(pybind11::module_& m);  // compile, expval_sweep, counts_sweep
void bind_gradient_functions(pybind11::module_& m);  // gradient, vjp

}  // namespace vorn::python
