#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "arguments.h"
#include "bindings.h"
#include "pickle_bytes.h"

namespace py = pybind11;

namespace vorn::python {
namespace {

// Python passes qubits as plain unsigned integers; the native gate methods take `Qubit`.
template <typename T>
using PythonArg = std::conditional_t<std::is_same_v<T, Qubit>, std::size_t, T>;

template <typename... Args>
auto gate(void (Circuit::*method)(Args...)) {
    return [method](Circuit& circuit, PythonArg<Args>... args) { (circuit.*method)(args...); };
}

// Reads the records by position on every step, so a circuit that grows while it is iterated is
// never read through a stale pointer; the records added meanwhile are not visited.
struct RecordIterator {
    const Circuit* circuit;
    std::size_t index;

    Gate operator*() const { return circuit->dag().nodes[index].gate; }
    RecordIterator& operator++() {
        ++index;
        return *this;
    }
    bool operator==(const RecordIterator& other) const { return index == other.index; }
};

}  // namespace

CircuitClass declare_circuit(py::module_& m) {
    return CircuitClass(m, "Circuit", "A quantum circuit (a DAG of gates).");
}

void define_circuit(CircuitClass& circuit) {
    circuit.def(py::init<std::size_t, std::string>(), py::arg("n_qubits"), py::arg("name") = "")
        .def_property_readonly("n_qubits", &Circuit::n_qubits)
        .def_property_readonly("n_clbits", &Circuit::n_clbits)
        .def_property_readonly("name", &Circuit::name)
        .def_property_readonly("nesting_depth", &Circuit::nesting_depth,
                               "0 without blocks, else one more than the deepest block's sub-circuit.")
        .def("h", gate(&Circuit::h), "Apply a Hadamard gate.", py::arg("qubit"))
        .def("x", gate(&Circuit::x), "Apply a Pauli-X gate.", py::arg("qubit"))
        .def("y", gate(&Circuit::y), "Apply a Pauli-Y gate.", py::arg("qubit"))
        .def("z", gate(&Circuit::z), "Apply a Pauli-Z gate.", py::arg("qubit"))
        .def("s", gate(&Circuit::s), "Apply an S (phase) gate.", py::arg("qubit"))
        .def("sdg", gate(&Circuit::sdg), "Apply an S-dagger gate.", py::arg("qubit"))
        .def("t", gate(&Circuit::t), "Apply a T gate.", py::arg("qubit"))
        .def("tdg", gate(&Circuit::tdg), "Apply a T-dagger gate.", py::arg("qubit"))
        .def("ch", gate(&Circuit::ch), "Apply a controlled-Hadamard gate.", py::arg("control"),
             py::arg("target"))
        .def("cx", gate(&Circuit::cx), "Apply a controlled-NOT gate.", py::arg("control"), py::arg("target"))
        .def("cy", gate(&Circuit::cy), "Apply a controlled-Y gate.", py::arg("control"), py::arg("target"))
        .def("rx", gate(&Circuit::rx), "Rotate about the x-axis.", py::arg("qubit"), py::arg("theta"))
        .def("ry", gate(&Circuit::ry), "Rotate about the y-axis.", py::arg("qubit"), py::arg("theta"))
        .def("rz", gate(&Circuit::rz), "Rotate about the z-axis.", py::arg("qubit"), py::arg("theta"))
        .def("u", gate(&Circuit::u), "Apply the general single-qubit gate U(theta, phi, lambda).",
             py::arg("qubit"), py::arg("theta"), py::arg("phi"), py::arg("lam"))
        .def("cz", gate(&Circuit::cz), "Apply a controlled-Z gate.", py::arg("a"), py::arg("b"))
        .def("crx", gate(&Circuit::crx), "Apply a controlled-Rx rotation by angle theta.", py::arg("control"),
             py::arg("target"), py::arg("theta"))
        .def("cry", gate(&Circuit::cry), "Apply a controlled-Ry rotation by angle theta.", py::arg("control"),
             py::arg("target"), py::arg("theta"))
        .def("crz", gate(&Circuit::crz), "Apply a controlled-Rz rotation by angle theta.", py::arg("control"),
             py::arg("target"), py::arg("theta"))
        .def("cu", gate(&Circuit::cu), "Apply a controlled general unitary U(theta, phi, lambda).",
             py::arg("control"), py::arg("target"), py::arg("theta"), py::arg("phi"), py::arg("lam"))
        .def("swap", gate(&Circuit::swap), "Exchange the states of two qubits.", py::arg("a"), py::arg("b"))
        .def("ccx", gate(&Circuit::ccx),
             "Apply a Toffoli (CCX) gate: flip the target when both controls are 1.", py::arg("control1"),
             py::arg("control2"), py::arg("target"))
        .def("cswap", gate(&Circuit::cswap),
             "Apply a Fredkin (CSwap) gate: swap a and b when the control is 1.", py::arg("control"),
             py::arg("a"), py::arg("b"))
        .def("cp", gate(&Circuit::cp), "Apply a controlled-phase gate by angle lam.", py::arg("a"),
             py::arg("b"), py::arg("lam"))
        // The standard OpenQASM gates beyond the first ones; matrices as in Qiskit's classes of the
        // same names, global phase included.
        .def("id", gate(&Circuit::id), "Apply an identity gate (kept as a record).", py::arg("qubit"))
        .def("sx", gate(&Circuit::sx), "Apply a square-root-of-X gate.", py::arg("qubit"))
        .def("sxdg", gate(&Circuit::sxdg), "Apply the inverse square-root-of-X gate.", py::arg("qubit"))
        .def("rxx", gate(&Circuit::rxx), "Apply exp(-i theta/2 XX).", py::arg("a"), py::arg("b"),
             py::arg("theta"))
        .def("rzz", gate(&Circuit::rzz), "Apply exp(-i theta/2 ZZ).", py::arg("a"), py::arg("b"),
             py::arg("theta"))
        .def("csx", gate(&Circuit::csx), "Apply a controlled square-root-of-X gate.", py::arg("control"),
             py::arg("target"))
        .def("cu4", gate(&Circuit::cu4),
             "Apply a controlled exp(i gamma) U(theta, phi, lambda) (OpenQASM's four-angle cu).",
             py::arg("control"), py::arg("target"), py::arg("theta"), py::arg("phi"), py::arg("lam"),
             py::arg("gamma"))
        .def("rccx", gate(&Circuit::rccx), "Apply the Toffoli gate up to relative phases.",
             py::arg("control1"), py::arg("control2"), py::arg("target"))
        .def("rc3x", gate(&Circuit::rc3x), "Apply the three-control Toffoli up to relative phases.",
             py::arg("control1"), py::arg("control2"), py::arg("control3"), py::arg("target"))
        .def("c3x", gate(&Circuit::c3x), "Apply an X gate with three controls.", py::arg("control1"),
             py::arg("control2"), py::arg("control3"), py::arg("target"))
        .def("c3sqrtx", gate(&Circuit::c3sqrtx), "Apply a square-root-of-X gate with three controls.",
             py::arg("control1"), py::arg("control2"), py::arg("control3"), py::arg("target"))
        .def("c4x", gate(&Circuit::c4x), "Apply an X gate with four controls.", py::arg("control1"),
             py::arg("control2"), py::arg("control3"), py::arg("control4"), py::arg("target"))
        // Tried in this order: a lone text argument is a label, a sequence is a qubit list.
        .def(
            "barrier", [](Circuit& circuit, const std::string& label) { circuit.barrier(label); },
            "Add a barrier across all qubits.", py::arg("label") = "")
        .def(
            "barrier",
            [](Circuit& circuit, const Sequence<std::size_t>& qubits, const std::string& label) {
                circuit.barrier(qubits.items, label);
            },
            "Add a barrier across a subset of qubits.", py::arg("qubits"), py::arg("label") = "")
        .def("measure", &Circuit::measure, "Measure a qubit into a classical bit.", py::arg("qubit"),
             py::arg("clbit"))
        .def("measure_all", &Circuit::measure_all, "Measure every qubit i into classical bit i.")
        .def("probe", &Circuit::probe, "Mark a point to capture the state (see run_with_probes).",
             py::arg("label") = "")
        .def(
            "append",
            [](Circuit& circuit, const Circuit* sub, const Sequence<std::size_t>& qubits,
               const std::string& name) { circuit.append(deref(sub), qubits.items, name); },
            "Append a sub-circuit as a single composite block.", py::arg("sub"), py::arg("qubits"),
            py::arg("name") = "")
        .def("decompose", &Circuit::decompose, "Return a copy with composite blocks expanded one level.")
        .def("print", &Circuit::print, "Render the circuit as ASCII art.")
        .def("__str__", &Circuit::print)
        .def("__repr__", [](const Circuit& circuit) {
            return "<vorn.Circuit n_qubits=" + std::to_string(circuit.n_qubits()) + ">";
        });
    // Appending a circuit that already nests this deep raises ValueError.
    circuit.attr("max_nesting_depth") = max_nesting_depth;

    // Records that make a circuit dynamic, and noise records.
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
                const Circuit& op = deref(operation);
                if (qubits) {
                    self.conditioned(clbits.items, value, op, qubits->items, name);
                    return;
                }
                if (op.n_qubits() != self.n_qubits()) {
                    throw std::invalid_argument("vorn: conditioned without qubits expects an operation of " +
                                                std::to_string(self.n_qubits()) + " qubits, got " +
                                                std::to_string(op.n_qubits()));
                }
                // Checked as a whole first, so that a bad record adds none of them.
                Circuit scratch = self;
                for (const DagNode& node : op.dag().nodes)
                    scratch.conditioned(clbits.items, value, node.gate);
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
            "measurement reads the final state.")
        .def(
            "noise",
            [](Circuit& self, const Channel& channel, const py::object& qubits) {
                self.noise(channel, qubits_from(qubits));
            },
            "Place a noise channel on qubits (an index, or a list as long as the channel's width) as an "
            "operation of its own. A circuit with noise is simulated shot by shot.",
            py::arg("channel"), py::arg("qubits"))
        .def("readout_error", &Circuit::readout_error,
             "Flip classical bit `clbit`, written by a measurement of `qubit`, with the error's probability "
             "for "
             "the value it holds.",
             py::arg("error"), py::arg("qubit"), py::arg("clbit"));

    // A circuit reads as a sequence of its top-level records, each handed out as an Instruction: a
    // read-only copy that stays valid whatever later happens to the circuit.
    circuit.def(
        "__len__", [](const Circuit& c) { return c.dag().nodes.size(); },
        "The number of top-level records (a block counts as one).");
    // Without this an empty circuit would read as false through __len__; a circuit is an object
    // first, and stays true as it always was.
    circuit.def("__bool__", [](const Circuit&) { return true; });
    circuit.def(
        "__getitem__",
        [](const Circuit& c, py::ssize_t index) {
            const auto size = static_cast<py::ssize_t>(c.dag().nodes.size());
            if (index < 0) index += size;
            if (index < 0 || index >= size) throw py::index_error("circuit index out of range");
            return c.dag().nodes[static_cast<std::size_t>(index)].gate;
        },
        "The record at this position, counting from the end for a negative index.", py::arg("index"));
    circuit.def(
        "__iter__",
        [](const Circuit& c) {
            return py::make_iterator<py::return_value_policy::move>(RecordIterator{&c, 0},
                                                                    RecordIterator{&c, c.dag().nodes.size()});
        },
        py::keep_alive<0, 1>());

    // Copies are whole native copies: a circuit's block sub-circuits never change once made, so a
    // copy may share them and still be as deep as a deep copy needs to be.
    circuit.def(py::pickle(
        [](const Circuit& c) { return py::bytes(circuit_to_bytes(c)); },
        [](const py::object& payload) { return circuit_from_bytes(bytes_view(payload, "Circuit")); }));
    circuit.def("__copy__", [](const Circuit& c) { return Circuit(c); });
    circuit.def(
        "__deepcopy__", [](const Circuit& c, const py::dict&) { return Circuit(c); }, py::arg("memo"));
}

}  // namespace vorn::python
