/*
 * Registers NoiseModel in two steps. declare_noise_model creates the class with its docstring, and
 * define_noise_model later attaches the constructor, the methods that add gate and readout rules,
 * read-only views of those rules, equality, pickling and copying. The split lets signatures
 * elsewhere name NoiseModel before its methods exist. Kind names from Python are turned into
 * GateKind values by a linear search over kind_name, and qubit arguments go through qubits_from.
 */
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/typing.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "arguments.h"
#include "bindings.h"

namespace py = pybind11;

namespace vorn::python {
namespace {

// A kind from its lower-case name ("cx", "u", "reset", ...).
GateKind kind_from_name(const std::string& name) {
    // Scans kind numbers upward from 0 and stops at the first kind_name equal to "unknown". The
    // comparison is exact, so 'CX' fails when the list holds 'cx', and an unmatched name raises
    // ValueError naming it.
    for (std::uint32_t k = 0;; ++k) {
        const std::string_view known = kind_name(static_cast<GateKind>(k));
        if (known == "unknown") break;
        if (known == name) return static_cast<GateKind>(k);
    }
    throw py::value_error("vorn: unknown gate kind '" + name + "'");
}

// One kind name, or a sequence of them.
std::vector<GateKind> kinds_from(const py::object& kinds) {
    std::vector<GateKind> result;
    // Checked before iterating, because a string iterates as its characters and 'cx' would become
    // the names 'c' and 'x'.
    if (py::isinstance<py::str>(kinds)) {
        result.push_back(kind_from_name(kinds.cast<std::string>()));
        return result;
    }
    for (const py::handle item : kinds) result.push_back(kind_from_name(item.cast<std::string>()));
    return result;
}

// Shows only the two rule counts, for example "<vorn.NoiseModel rules=1 readout_rules=0>" for a
// model with one gate rule.
std::string model_repr(const NoiseModel& model) {
    return "<vorn.NoiseModel rules=" + std::to_string(model.rules().size()) +
           " readout_rules=" + std::to_string(model.readout_rules().size()) + ">";
}

}  // namespace

NoiseModelClass declare_noise_model(py::module_& m) {
    // Creates the class only. define_noise_model must run on the returned handle before the class
    // can be constructed from Python.
    return NoiseModelClass(
        m, "NoiseModel",
        "Channels attached after gates and readout errors attached to measurements. For a gate, the errors "
        "added for its kind on exactly its qubits replace the all-qubit errors of its kind; several errors "
        "that apply follow the gate in the order they were added. Pass it as simulate(..., noise=model) or "
        "counts(..., noise=model), or apply it with with_noise(circuit, model).");
}

void define_noise_model(NoiseModelClass& noise_model) {
    // The methods that take kinds or qubits convert them before touching the model, so a bad name
    // or index raises without adding a rule. The second __eq__ overload catches any non-NoiseModel
    // operand, so comparing with another type gives False. Pickling round-trips through
    // noise_model_to_bytes and noise_model_from_bytes, and the copy methods return the model by
    // value, which pybind11 casts into a new Python object.
    noise_model.def(py::init<>())
        .def(
            "add_all_qubit_error",
            [](NoiseModel& model, const Channel& channel, const py::object& kinds) {
                model.add_all_qubit_error(channel, kinds_from(kinds));
            },
            "After every gate of these kinds (a name such as 'cx', or a list of names), on any qubits. The "
            "kinds must act on as many qubits as the channel.",
            py::arg("channel"), py::arg("kinds"))
        .def(
            "add_error",
            [](NoiseModel& model, const Channel& channel, const py::object& kinds, const py::object& qubits) {
                model.add_error(channel, kinds_from(kinds), qubits_from(qubits));
            },
            "After every gate of these kinds acting on exactly these qubits, in this order.",
            py::arg("channel"), py::arg("kinds"), py::arg("qubits"))
        .def(
            "add_readout_error",
            [](NoiseModel& model, const ReadoutError& error, const py::object& qubits) {
                model.add_readout_error(error, qubits_from(qubits));
            },
            "Every measurement of each of these qubits (an index or a list) reads with this error.",
            py::arg("error"), py::arg("qubits"))
        .def("add_all_qubit_readout_error", &NoiseModel::add_all_qubit_readout_error,
             "Every measurement of a qubit without an error of its own reads with this error.",
             py::arg("error"))
        .def_property_readonly(
            "rules",
            [](const NoiseModel& model) {
                py::typing::List<py::typing::Tuple<Channel, py::typing::List<py::str>,
                                                   py::typing::Optional<py::typing::List<py::int_>>>>
                    list;
                for (const NoiseModel::Rule& rule : model.rules()) {
                    py::typing::List<py::str> kinds;
                    for (const GateKind kind : rule.kinds) kinds.append(std::string(kind_name(kind)));
                    // None marks a rule for all qubits, and its stored qubit list is not reported.
                    py::object qubits = rule.all_qubits ? py::none() : py::cast(rule.qubits);
                    list.append(py::make_tuple(rule.channel, kinds, qubits));
                }
                return list;
            },
            "(channel, kind names, qubits or None for all qubits) for every error added, in order.")
        .def_property_readonly(
            "readout_rules",
            [](const NoiseModel& model) {
                py::typing::List<py::typing::Tuple<ReadoutError, py::typing::Optional<py::int_>>> list;
                for (const NoiseModel::ReadoutRule& rule : model.readout_rules()) {
                    // A readout rule reports its single qubit, or None when it is the all-qubit
                    // error.
                    py::object qubit = rule.all_qubits ? py::none() : py::cast(rule.qubit);
                    list.append(py::make_tuple(rule.error, qubit));
                }
                return list;
            },
            "(readout error, qubit or None for all qubits) for every readout error in force.")
        .def(
            "__eq__", [](const NoiseModel& a, const NoiseModel& b) { return a == b; }, py::is_operator())
        .def(
            "__eq__", [](const NoiseModel&, const py::object&) { return false; }, py::is_operator())
        .def("__repr__", &model_repr)
        .def(py::pickle([](const NoiseModel& model) { return py::bytes(noise_model_to_bytes(model)); },
                        [](const py::bytes& bytes) { return noise_model_from_bytes(std::string(bytes)); }))
        .def("__copy__", [](const NoiseModel& model) { return model; })
        .def(
            "__deepcopy__", [](const NoiseModel& model, const py::dict&) { return model; }, py::arg("memo"));
}

}  // namespace vorn::python
