#include <pybind11/pybind11.h>
#include <pybind11/typing.h>

#include <stdexcept>
#include <string>

#include "arguments.h"
#include "bindings.h"
#include "vorn/qasm.h"
#include "vorn/simulation.h"

namespace py = pybind11;

namespace vorn::python {
namespace {

QasmDialect qasm_dialect(const std::string& text) {
    if (text == "vorn") return QasmDialect::Vorn;
    if (text == "standard") return QasmDialect::Standard;
    throw std::invalid_argument("qasm: unknown dialect '" + text + "' (expected 'vorn' or 'standard')");
}

}  // namespace

// States handed out by a ProbeRun point into it rather than copying 2^n amplitudes; each one keeps
// the run alive (reference_internal) for as long as it exists.
void bind_probes_and_qasm(py::module_& m) {
    py::classh<ProbeRun>(m, "ProbeRun", "Result of a probed run: final state + captures.")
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

    m.def(
        "run_with_probes", [](const Circuit* circuit) { return vorn::run_with_probes(deref(circuit)); },
        "Simulate, capturing the state at each probe() (in circuit order).", py::arg("circuit"));
    // dialect="vorn" (the default) is the library's own text; "standard" reads and writes
    // OpenQASM 2.0 as the language defines it (see vorn/qasm.h).
    m.def(
        "from_qasm",
        [](const std::string& source, const std::string& dialect) {
            return vorn::from_qasm(source, qasm_dialect(dialect));
        },
        "Parse a subset of OpenQASM 2.0 into a Circuit.", py::arg("source"), py::arg("dialect") = "vorn");
    m.def(
        "to_qasm",
        [](const Circuit* circuit, const std::string& dialect) {
            return vorn::to_qasm(deref(circuit), qasm_dialect(dialect));
        },
        "Serialize a Circuit to OpenQASM 2.0.", py::arg("circuit"), py::arg("dialect") = "vorn");
}

}  // namespace vorn::python
