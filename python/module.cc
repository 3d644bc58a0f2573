/*
 * Builds the _vornpy extension module in three passes: every class is declared first, then each
 * class gets its methods and properties, then the free functions are bound, and the version string
 * is set last. Declaring all classes before defining any lets a method's signature name a class
 * whose methods are defined later.
 */
#include <pybind11/pybind11.h>

#include "bindings.h"

namespace py = pybind11;

// Registration order fixes the order in which overloads are tried and listed, and the order of
// the classes in the stubs.
PYBIND11_MODULE(_vornpy, m, py::multiple_interpreters::not_supported()) {
    using namespace vorn::python;
    m.doc() = "Vorn: a quantum computing library";

    // Each declare_ call returns a class handle that its matching define_ call below fills in.
    StateClass state = declare_state(m);
    CircuitClass circuit = declare_circuit(m);
    ProbeRunClass probe_run = declare_probe_run(m);
    ChannelClass channel = declare_channel(m);
    ReadoutErrorClass readout_error = declare_readout_error(m);
    NoiseModelClass noise_model = declare_noise_model(m);
    SimulationClass simulation = declare_simulation(m);
    InstructionClass instruction = declare_instruction(m);
    ParameterClass parameter = declare_parameter(m);
    ParameterVectorClass parameter_vector = declare_parameter_vector(m);
    AngleExprClass angle_expr = declare_angle_expr(m);

    define_state(state);
    define_circuit(circuit);
    define_probe_run(probe_run);
    define_channel(channel);
    define_readout_error(readout_error);
    define_noise_model(noise_model);
    define_simulation(simulation);
    define_instruction(instruction);
    define_parameter(parameter);
    define_parameter_vector(parameter_vector);
    define_angle_expr(angle_expr);
    // Takes both the Parameter and AngleExpr handles, so it runs only after both are defined.
    define_angle_arithmetic(parameter, angle_expr);
    // Runs after define_parameter and define_circuit, so the circuit's parameter methods can name
    // both classes.
    define_circuit_parameters(circuit);

    // The free functions come after every class is complete, since their signatures take and
    // return these classes.
    bind_run_functions(m);
    bind_thread_functions(m);
    bind_expval_functions(m);
    bind_method_functions(m);
    bind_qasm_functions(m);
    bind_shot_functions(m);
    bind_noise_functions(m);
    bind_catalog_functions(m);
    bind_distributed(m);
    bind_compiled_functions(m);
    bind_gradient_functions(m);
    m.attr("__version__") = VORN_VERSION;
}
