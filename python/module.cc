#include <pybind11/pybind11.h>

#include "bindings.h"

namespace py = pybind11;

// Registration order fixes the order in which overloads are tried and listed, and the order of
// the classes in the stubs.
PYBIND11_MODULE(_vornpy, m, py::multiple_interpreters::not_supported()) {
    using namespace vorn::python;
    m.doc() = "Vorn: a quantum computing library";

    StateClass state = declare_state(m);
    CircuitClass circuit = declare_circuit(m);
    ProbeRunClass probe_run = declare_probe_run(m);
    ChannelClass channel = declare_channel(m);
    ReadoutErrorClass readout_error = declare_readout_error(m);
    NoiseModelClass noise_model = declare_noise_model(m);
    SimulationClass simulation = declare_simulation(m);
    InstructionClass instruction = declare_instruction(m);

    define_state(state);
    define_circuit(circuit);
    define_probe_run(probe_run);
    define_channel(channel);
    define_readout_error(readout_error);
    define_noise_model(noise_model);
    define_simulation(simulation);
    define_instruction(instruction);

    bind_run_functions(m);
    bind_thread_functions(m);
    bind_expval_functions(m);
    bind_method_functions(m);
    bind_qasm_functions(m);
    bind_shot_functions(m);
    bind_noise_functions(m);
    bind_catalog_functions(m);
    bind_distributed(m);
    m.attr("__version__") = VORN_VERSION;
}
