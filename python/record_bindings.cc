#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/typing.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "bindings.h"
#include "vorn/circuit.h"

namespace py = pybind11;

namespace vorn::python {
namespace {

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

// The values as a tuple, typed for the stubs as a tuple of Item.
template <typename Item, typename T>
py::typing::Tuple<Item, py::ellipsis> as_tuple(const std::vector<T>& values) {
    py::typing::Tuple<Item, py::ellipsis> tuple(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) tuple[i] = py::cast(values[i]);
    return tuple;
}

std::string instruction_repr(const Gate& gate) {
    std::string text = "Instruction(kind='" + std::string(kind_name(gate.kind)) + "', qubits=";
    text += py::repr(as_tuple<py::int_>(gate.qubits));
    if (!gate.params.empty()) text += ", params=" + std::string(py::repr(as_tuple<py::float_>(gate.params)));
    if (gate.kind == GateKind::measure || gate.kind == GateKind::readout_error)
        text += ", clbit=" + std::to_string(gate.clbit);
    if (!gate.label.empty()) text += ", label=" + std::string(py::repr(py::str(gate.label)));
    return text + ")";
}

}  // namespace

// A circuit reads as a sequence of its top-level records, each handed out as an Instruction: a
// read-only copy that stays valid whatever later happens to the circuit.
void bind_records(py::module_& m) {
    py::classh<Gate>(
        m, "Instruction",
        "One record of a circuit, read-only: its kind, qubits, angles, classical bit, label and, "
        "for a block, its sub-circuit.")
        .def_property_readonly(
            "kind", [](const Gate& gate) { return std::string(kind_name(gate.kind)); },
            "The lower-case kind name: 'h', 'cx', 'rz', ..., 'measure', 'barrier', 'block' or 'probe'.")
        .def_property_readonly(
            "qubits", [](const Gate& gate) { return as_tuple<py::int_>(gate.qubits); },
            "The qubits acted on, controls first and target last.")
        .def_property_readonly(
            "params", [](const Gate& gate) { return as_tuple<py::float_>(gate.params); },
            "The angles in radians (theta, phi, lambda order); empty for kinds without angles.")
        .def_property_readonly(
            "clbit", [](const Gate& gate) { return gate.clbit; },
            "The classical bit a measurement writes; 0 for every other kind.")
        .def_property_readonly(
            "label", [](const Gate& gate) { return gate.label; },
            "The label of a barrier or probe, or the name of a block; empty for every other kind.")
        .def_property_readonly(
            "sub",
            [](const Gate& gate) -> std::optional<Circuit> {
                if (!gate.sub) return std::nullopt;
                return Circuit(*gate.sub);
            },
            "A copy of a block's sub-circuit; None for every other kind.")
        .def("__repr__", &instruction_repr);

    auto circuit = py::reinterpret_borrow<py::classh<Circuit>>(m.attr("Circuit"));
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
}

}  // namespace vorn::python
