/*
 * Empty bodies for five binding hooks: each takes the module and registers nothing.
 */
#include "bindings.h"
namespace vorn::python {
void bind_state(pybind11::module_&) {}
void bind_circuit(pybind11::module_&) {}
void bind_simulation(pybind11::module_&) {}
void bind_probes_and_qasm(pybind11::module_&) {}
void bind_sampling(pybind11::module_&) {}
}
