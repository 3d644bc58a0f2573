/*
 * Adds reset, conditioned and the measurements_collapse property to the Python Circuit class
 * already registered on the module. The class is fetched by name, so the binding that creates
 * Circuit has to run before this one. The conditioned binding has two paths. With qubits, the
 * whole operation becomes one record. Without them, each record of the operation is added on its
 * own through a scratch copy, so self changes only once all of them have gone in.
 */
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "arguments.h"
#include "bindings.h"
#include "vorn/circuit.h"

namespace py = pybind11;

namespace vorn::python {

void bind_dynamic_records(py::module_& m) {
    // reinterpret_borrow reuses the class object stored under "Circuit" on m. If the module has no
    // such attribute, the attr lookup raises before any method is added.
    auto circuit = py::reinterpret_borrow<py::classh<Circuit>>(m.attr("Circuit"));
    circuit
        .def("reset", &Circuit::reset,
             "Return a qubit to |0>: measure it where it stands and flip it back when it reads 1. A circuit "
             "with a reset is simulated shot by shot.",
             py::arg("qubit"))
        .def(
            "conditioned",
            [](Circuit& self, const Sequence<std::size_t>& clbits, std::uint64_t value,
               const Circuit* operation, std::optional<Sequence<std::size_t>> qubits,
               const std::string& name) {
                // Taking operation as a pointer lets Python pass None as nullptr. It goes through
                // deref before any use.
                const Circuit& op = deref(operation);
                // With explicit qubits the operation is placed like append, so its width need not
                // match this circuit and the check below is skipped.
                if (qubits) {
                    self.conditioned(clbits.items, value, op, qubits->items, name);
                    return;
                }
                // Without qubits, each gate keeps its own qubit indices, so the widths must match.
                // For example, a 2-qubit operation on a 3-qubit circuit is refused here.
                if (op.n_qubits() != self.n_qubits()) {
                    throw std::invalid_argument("vorn: conditioned without qubits expects an operation of " +
                                                std::to_string(self.n_qubits()) + " qubits, got " +
                                                std::to_string(op.n_qubits()));
                }
                // Checked as a whole first, so that a bad record adds none of them.
                Circuit scratch = self;
                // Every node of the operation's DAG becomes a separate conditioned record that
                // shares the same clbits and value.
                for (const DagNode& node : op.dag().nodes)
                    scratch.conditioned(clbits.items, value, node.gate);
                // Only this move reaches self. A throw from any earlier call leaves the caller's
                // circuit as it was.
                self = std::move(scratch);
            },
            "Apply `operation` (a Circuit) only when the classical bits `clbits` hold `value` (bit i of "
            "value is compared with clbits[i]), as read in the shot so far. With `qubits`, the whole "
            "operation becomes one conditioned record placed on those qubits (like append); without, the "
            "operation has this circuit's width and each of its records becomes a conditioned record of "
            "its own, on its own qubits. Measurements inside write this circuit's classical bits. A "
            "circuit with a conditioned operation is simulated shot by shot.",
            py::arg("clbits"), py::arg("value"), py::arg("operation"), py::arg("qubits") = py::none(),
            py::arg("name") = "")
        .def_property(
            "measurements_collapse", &Circuit::measurements_collapse, &Circuit::set_measurements_collapse,
            "True when the circuit means its measurements where they stand (as OpenQASM does): method 'auto' "
            "then simulates it shot by shot whenever a measured qubit is used again. Circuits read with "
            "from_qasm(text, dialect='standard') have it set; built circuits start without it, so that a "
            "measurement reads the final state.");
}

}  // namespace vorn::python
