/*
 * Exposes a circuit record, a Gate, to Python as the read-only Instruction class.
 * declare_instruction registers the class, and define_instruction later attaches its properties
 * and repr, each of which reads one field of the Gate. Two helpers turn vectors into tuples typed
 * for the stubs, and turn angles into plain numbers or AngleExpr objects where parameters are
 * involved. instruction_repr builds its text from the same helpers and shows only the fields that
 * apply to the record's kind.
 */
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/typing.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "bindings.h"

namespace py = pybind11;

namespace vorn::python {
namespace {

// The values as a tuple, typed for the stubs as a tuple of Item.
template <typename Item, typename T>
py::typing::Tuple<Item, py::ellipsis> as_tuple(const std::vector<T>& values) {
    // The tuple's length is fixed up front and filled element by element. Item only sets the stub
    // type, and each element is converted from T by py::cast.
    py::typing::Tuple<Item, py::ellipsis> tuple(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) tuple[i] = py::cast(values[i]);
    return tuple;
}

// The angles as numbers, with an AngleExpr for each angle that depends on parameters.
py::tuple angles_of(const Gate& gate) {
    py::tuple angles(gate.params.size());
    for (std::size_t i = 0; i < gate.params.size(); ++i) {
        // angle_exprs may be shorter than params. An angle past its end, or one whose expression
        // is constant, is given as the plain float.
        const bool expression = i < gate.angle_exprs.size() && !gate.angle_exprs[i].is_constant();
        angles[i] = expression ? py::cast(gate.angle_exprs[i]) : py::cast(gate.params[i]);
    }
    return angles;
}

std::string instruction_repr(const Gate& gate) {
    std::string text = "Instruction(kind='" + std::string(kind_name(gate.kind)) + "', qubits=";
    text += py::repr(as_tuple<py::int_>(gate.qubits));
    // Symbolic records show their angles with AngleExpr objects. Other records show params only
    // when there are any, for example Instruction(kind='rz', qubits=(0,), params=(0.5,)), while h
    // shows none.
    if (gate.symbolic()) {
        text += ", params=" + std::string(py::repr(angles_of(gate)));
    } else if (!gate.params.empty()) {
        text += ", params=" + std::string(py::repr(as_tuple<py::float_>(gate.params)));
    }
    // clbit is printed only for measure and readout_error, the kinds that carry a classical bit
    // index here.
    if (gate.kind == GateKind::measure || gate.kind == GateKind::readout_error)
        text += ", clbit=" + std::to_string(gate.clbit);
    // The label goes through Python's repr, so its quoting and escapes follow Python's rules.
    if (!gate.label.empty()) text += ", label=" + std::string(py::repr(py::str(gate.label)));
    return text + ")";
}

}  // namespace

// A record handed out by a Circuit (its __getitem__ and __iter__): a read-only copy that stays valid
// whatever later happens to the circuit.
InstructionClass declare_instruction(py::module_& m) {
    return InstructionClass(
        m, "Instruction",
        "One record of a circuit, read-only: its kind, qubits, angles, classical bit, label and, "
        "for a block, its sub-circuit.");
}

void define_instruction(InstructionClass& instruction) {
    instruction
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
            "angles", [](const Gate& gate) -> py::typing::Tuple<py::typing::Union<float, AngleExpr>, py::ellipsis> {
                return angles_of(gate);
            },
            "The angles as `params` gives them, with an AngleExpr in place of each angle that depends on "
            "parameters (where `params` holds only the expression's constant part).")
        .def_property_readonly(
            "clbit", [](const Gate& gate) { return gate.clbit; },
            "The classical bit a measurement writes; 0 for every other kind.")
        .def_property_readonly(
            "label", [](const Gate& gate) { return gate.label; },
            "The label of a barrier or probe, or the name of a block; empty for every other kind.")
        .def_property_readonly(
            "sub",
            [](const Gate& gate) -> std::optional<Circuit> {
                // The result is a fresh Circuit, so changing it leaves the record's sub-circuit
                // untouched.
                if (!gate.sub) return std::nullopt;
                return Circuit(*gate.sub);
            },
            "A copy of a block's sub-circuit; None for every other kind.")
        .def("__repr__", &instruction_repr)
        .def_property_readonly(
            "channel",
            [](const Gate& gate) -> std::optional<Channel> {
                // Only noise records carry a channel. Every other kind maps to None.
                if (gate.kind != GateKind::noise) return std::nullopt;
                return channel_of(gate);
            },
            "The channel of a noise record; None for every other kind.");
}

}  // namespace vorn::python
