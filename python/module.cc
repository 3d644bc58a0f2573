#include <pybind11/pybind11.h>

#include "bindings.h"

namespace py = pybind11;

// Registration order fixes the order in which overloads are tried and listed.
PYBIND11_MODULE(_vornpy, m, py::multiple_interpreters::not_supported()) {
    m.doc() = "Vorn: a quantum computing library";
    vorn::python::bind_state(m);
    vorn::python::bind_circuit(m);
    vorn::python::bind_simulation(m);
    vorn::python::bind_probes_and_qasm(m);
    vorn::python::bind_sampling(m);
    vorn::python::bind_noise(m);
    vorn::python::bind_shots(m);
    vorn::python::bind_dynamic_records(m);
    vorn::python::bind_density(m);
    vorn::python::bind_state_numpy(m);
    vorn::python::bind_records(m);
    vorn::python::bind_pickling(m);
    vorn::python::bind_noise_records(m);
    m.attr("__version__") = VORN_VERSION;
}
