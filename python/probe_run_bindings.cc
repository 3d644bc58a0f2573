#include <pybind11/pybind11.h>
#include <pybind11/typing.h>

#include <utility>

#include "bindings.h"

namespace py = pybind11;

namespace vorn::python {

ProbeRunClass declare_probe_run(py::module_& m) {
    return ProbeRunClass(m, "ProbeRun", "Result of a probed run: final state + captures.");
}

// States handed out by a ProbeRun point into it rather than copying 2^n amplitudes; each one keeps
// the run alive (reference_internal) for as long as it exists.
void define_probe_run(ProbeRunClass& probe_run) {
    probe_run
        .def_property_readonly(
            "final", [](const ProbeRun& run) { return &run.final; },
            py::return_value_policy::reference_internal)
        .def_property_readonly("probes", [](py::object self) {
            const auto& run = self.cast<const ProbeRun&>();
            py::typing::List<py::typing::Tuple<py::str, State>> captures;
            for (const auto& [label, state] : run.probes) {
                py::object wrapped = py::cast(&state, py::return_value_policy::reference_internal, self);
                captures.append(py::make_tuple(py::str(label), std::move(wrapped)));
            }
            return captures;
        });
}

}  // namespace vorn::python
