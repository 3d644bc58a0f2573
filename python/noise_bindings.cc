/*
 * Exposes the noise types Channel, ReadoutError and NoiseModel to Python, adds noise and
 * readout_error methods to the Circuit class already registered, binds a module-level with_noise,
 * and gives Instruction a channel property. Small helpers turn Python arguments into native ones:
 * kind names are matched against kind_name's list, a single kind or qubit becomes a one-element
 * list, and Kraus arrays are forced into row-major complex128. A Channel pickles as the parameters
 * of the noise record a scratch circuit makes for it, which channel_of turns back into a channel.
 * A NoiseModel pickles as the bytes that noise_model_to_bytes produces.
 */
#include <pybind11/complex.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/typing.h>

#include <complex>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "arguments.h"
#include "bindings.h"
#include "vorn/noise.h"

namespace py = pybind11;

namespace vorn::python {
namespace {

using Matrix = Channel::Matrix;

// Maps the form to the text the form property reports; the return after the switch covers any
// value the switch does not name.
const char* form_text(Channel::Form form) {
    switch (form) {
        case Channel::Form::depolarizing:
            return "depolarizing";
        case Channel::Form::bit_flip:
            return "bit_flip";
        case Channel::Form::phase_flip:
            return "phase_flip";
        case Channel::Form::pauli:
            return "pauli";
        case Channel::Form::amplitude_damping:
            return "amplitude_damping";
        case Channel::Form::phase_damping:
            return "phase_damping";
        case Channel::Form::kraus:
            return "kraus";
    }
    return "kraus";
}

// A kind from its lower-case name ("cx", "u", "reset", ...).
GateKind kind_from_name(const std::string& name) {
    // Scans kind numbers upward from 0 and stops at the first one whose name is "unknown", so
    // kinds numbered after it are never matched. A name that matches no kind raises ValueError.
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
    // A str is checked first because a str is itself iterable, and 'cx' would otherwise be read as
    // the names 'c' and 'x'.
    if (py::isinstance<py::str>(kinds)) {
        result.push_back(kind_from_name(kinds.cast<std::string>()));
        return result;
    }
    for (const py::handle item : kinds) result.push_back(kind_from_name(item.cast<std::string>()));
    return result;
}

// One qubit index, or a sequence of them.
std::vector<std::size_t> qubits_from(const py::object& qubits) {
    // A Python int gives a one-element list; any other object must convert as a sequence of
    // indices.
    if (py::isinstance<py::int_>(qubits)) return {qubits.cast<std::size_t>()};
    return qubits.cast<Sequence<std::size_t>>().items;
}

// Square complex matrices of any array-like form, row-major.
std::vector<Matrix> matrices_from(const py::iterable& matrices) {
    std::vector<Matrix> result;
    for (const py::handle item : matrices) {
        // forcecast turns real or integer input into complex128, and c_style makes a row-major
        // copy when needed, so data() can be read in index order. ensure gives an empty handle
        // when conversion fails, and the check below turns that into a ValueError.
        const auto array =
            py::array_t<std::complex<double>, py::array::c_style | py::array::forcecast>::ensure(item);
        if (!array || array.ndim() != 2 || array.shape(0) != array.shape(1))
            throw py::value_error("vorn: a Kraus matrix must be a square 2-D array");
        // Stored flat, row by row: a 4x4 array becomes 16 entries. Only the shape is checked here.
        result.emplace_back(array.data(), array.data() + array.size());
    }
    return result;
}

py::typing::List<py::array_t<std::complex<double>>> kraus_arrays(const Channel& channel) {
    py::typing::List<py::array_t<std::complex<double>>> list;
    // Each Kraus matrix is 2^n by 2^n. For n_qubits = 2, dim = 4, and each array receives the
    // matrix's 16 entries in row-major order.
    const std::size_t dim = std::size_t{1} << channel.n_qubits();
    for (const Matrix& m : channel.kraus_matrices()) {
        py::array_t<std::complex<double>> array({dim, dim});
        std::copy(m.begin(), m.end(), array.mutable_data());
        list.append(array);
    }
    return list;
}

// A channel pickles as its noise record's parameters.
auto channel_state(const Channel& channel) {
    // The channel is placed on qubits 0 to n-1 of a fresh circuit, so node 0 is its only noise
    // record and carries the parameters the circuit stores for it. The leading 1 is a format
    // number that channel_from_state checks.
    Circuit scratch(channel.n_qubits());
    std::vector<std::size_t> qubits(channel.n_qubits());
    for (std::size_t i = 0; i < qubits.size(); ++i) qubits[i] = i;
    scratch.noise(channel, qubits);
    return py::make_tuple(1, scratch.dag().nodes[0].gate.params);
}

Channel channel_from_state(const py::tuple& state) {
    // Rejects any state that is not a pair or whose format number is not 1.
    if (state.size() != 2 || state[0].cast<int>() != 1)
        throw std::invalid_argument("cannot unpickle a Channel: expected (1, parameters)");
    Gate record;
    record.kind = GateKind::noise;
    record.params = state[1].cast<std::vector<double>>();
    // The qubit list is filled with max_kraus_qubits zeros, placeholders of the widest size a
    // channel can have; only kind and params carry information.
    record.qubits.assign(Channel::max_kraus_qubits, 0);
    return channel_of(record);
}

// Reports rule counts only: a model with two gate rules and one readout rule shows as
// "<vorn.NoiseModel rules=2 readout_rules=1>".
std::string model_repr(const NoiseModel& model) {
    return "<vorn.NoiseModel rules=" + std::to_string(model.rules().size()) +
           " readout_rules=" + std::to_string(model.readout_rules().size()) + ">";
}

}  // namespace

void bind_noise(py::module_& m) {
    // The two __eq__ overloads are tried in order. A Channel operand compares by value, and any
    // other object falls through to the second overload, which returns False instead of raising.
    // __copy__ and __deepcopy__ return the value, which pybind11 casts into a new Python object.
    py::classh<Channel>(
        m, "Channel",
        "A noise channel (a completely positive, trace-preserving map), made by one of the static "
        "methods. Immutable; pickles and compares by value.")
        .def_static("depolarizing", &Channel::depolarizing,
                    "rho -> (1 - p) rho + p I / 2^n on n_qubits = 1 or 2 qubits, p in [0, 1] (each Pauli "
                    "string with probability p / 4^n).",
                    py::arg("p"), py::arg("n_qubits") = 1)
        .def_static("bit_flip", &Channel::bit_flip, "X with probability p.", py::arg("p"))
        .def_static("phase_flip", &Channel::phase_flip, "Z with probability p.", py::arg("p"))
        .def_static("pauli", &Channel::pauli, "X, Y, Z with probabilities px, py, pz (sum at most 1).",
                    py::arg("px"), py::arg("py"), py::arg("pz"))
        .def_static(
            "amplitude_damping", &Channel::amplitude_damping,
            "Relaxation towards |0>: K0 = [[1, 0], [0, sqrt(1 - gamma)]], K1 = [[0, sqrt(gamma)], [0, 0]].",
            py::arg("gamma"))
        .def_static("phase_damping", &Channel::phase_damping,
                    "Loss of phase: K0 = diag(1, sqrt(1 - lam)), K1 = diag(0, sqrt(lam)).", py::arg("lam"))
        .def_static(
            "kraus", [](const py::iterable& matrices) { return Channel::kraus(matrices_from(matrices)); },
            "Any channel on 1 to 4 qubits from its Kraus matrices (square 2^n x 2^n arrays; bit j of a row "
            "or "
            "column index is the channel's qubit j); sum K^dagger K must be the identity within 1e-10.",
            py::arg("matrices"))
        .def_property_readonly("n_qubits", &Channel::n_qubits, "The qubits the channel acts on.")
        .def_property_readonly(
            "form", [](const Channel& c) { return std::string(form_text(c.form())); },
            "How it was made: 'depolarizing', 'bit_flip', 'phase_flip', 'pauli', 'amplitude_damping', "
            "'phase_damping' or 'kraus'.")
        .def_property_readonly(
            "parameters", [](const Channel& c) { return c.parameters(); },
            "The arguments it was made with (none for 'kraus').")
        .def_property_readonly("kraus_matrices", &kraus_arrays, "The Kraus matrices as complex NumPy arrays.")
        .def_property_readonly("is_pauli", &Channel::is_pauli,
                               "True for depolarizing, bit flip, phase flip and Pauli channels.")
        .def_property_readonly(
            "pauli_probabilities", [](const Channel& c) { return c.pauli_probabilities(); },
            "The probability of each Pauli string: entry sum_j p_j 4^j, p_j in (0: I, 1: X, 2: Y, 3: Z) on "
            "the "
            "channel's qubit j. ValueError for other channels.")
        .def_property_readonly("name", &Channel::name, "Short text, as drawn in diagrams.")
        .def(
            "__eq__", [](const Channel& a, const Channel& b) { return a == b; }, py::is_operator())
        .def(
            "__eq__", [](const Channel&, const py::object&) { return false; }, py::is_operator())
        .def("__repr__", [](const Channel& c) { return "<vorn.Channel " + c.name() + ">"; })
        .def(py::pickle(&channel_state, &channel_from_state))
        .def("__copy__", [](const Channel& c) { return c; })
        .def(
            "__deepcopy__", [](const Channel& c, const py::dict&) { return c; }, py::arg("memo"));

    // Pickles as the pair (p1_given0, p0_given1) and is rebuilt through the same two-argument
    // constructor.
    py::classh<ReadoutError>(
        m, "ReadoutError",
        "A classical error on measured bits: a 0 is read as 1 with probability p1_given0, a 1 "
        "as 0 with probability p0_given1.")
        .def(py::init<double, double>(), py::arg("p1_given0"), py::arg("p0_given1"))
        .def_readonly("p1_given0", &ReadoutError::p1_given0)
        .def_readonly("p0_given1", &ReadoutError::p0_given1)
        .def(
            "__eq__", [](const ReadoutError& a, const ReadoutError& b) { return a == b; }, py::is_operator())
        .def(
            "__eq__", [](const ReadoutError&, const py::object&) { return false; }, py::is_operator())
        .def("__repr__",
             [](const ReadoutError& e) {
                 // A Python float's repr gives the shortest text that reads back as the same
                 // value, such as 0.1 rather than 0.1000000000000000055.
                 return "ReadoutError(p1_given0=" + std::string(py::repr(py::float_(e.p1_given0))) +
                        ", p0_given1=" + std::string(py::repr(py::float_(e.p0_given1))) + ")";
             })
        .def(py::pickle(
            [](const ReadoutError& e) { return py::make_tuple(e.p1_given0, e.p0_given1); },
            [](const py::tuple& t) { return ReadoutError(t[0].cast<double>(), t[1].cast<double>()); }))
        .def("__copy__", [](const ReadoutError& e) { return e; })
        .def(
            "__deepcopy__", [](const ReadoutError& e, const py::dict&) { return e; }, py::arg("memo"));

    // Unlike Channel, a NoiseModel pickles as an opaque byte string that noise_model_from_bytes
    // reads back.
    py::classh<NoiseModel>(
        m, "NoiseModel",
        "Channels attached after gates and readout errors attached to measurements. For a gate, the errors "
        "added for its kind on exactly its qubits replace the all-qubit errors of its kind; several errors "
        "that apply follow the gate in the order they were added. Pass it as simulate(..., noise=model) or "
        "counts(..., noise=model), or apply it with with_noise(circuit, model).")
        .def(py::init<>())
        .def(
            "add_all_qubit_error",
            [](NoiseModel& model, const Channel& channel, const py::object& kinds) {
                // Accepts one name such as 'cx' or a list of names. An unknown name raises
                // ValueError before the model is changed.
                model.add_all_qubit_error(channel, kinds_from(kinds));
            },
            "After every gate of these kinds (a name such as 'cx', or a list of names), on any qubits. The "
            "kinds must act on as many qubits as the channel.",
            py::arg("channel"), py::arg("kinds"))
        .def(
            "add_error",
            [](NoiseModel& model, const Channel& channel, const py::object& kinds, const py::object& qubits) {
                // Kinds and qubits are both converted before add_error runs, and the qubits keep
                // the order they were given in.
                model.add_error(channel, kinds_from(kinds), qubits_from(qubits));
            },
            "After every gate of these kinds acting on exactly these qubits, in this order.",
            py::arg("channel"), py::arg("kinds"), py::arg("qubits"))
        .def(
            "add_readout_error",
            [](NoiseModel& model, const ReadoutError& error, const py::object& qubits) {
                // One index or a list; each qubit listed gets this error.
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
                // Built anew on each access. Kinds are turned back into their names, and an
                // all-qubit rule reports None instead of its stored qubit list.
                for (const NoiseModel::Rule& rule : model.rules()) {
                    py::typing::List<py::str> kinds;
                    for (const GateKind kind : rule.kinds) kinds.append(std::string(kind_name(kind)));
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
                    // Each readout rule covers one qubit, or reports None when it is the all-qubit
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

    // Circuit must already be registered on the module. reinterpret_borrow wraps the existing
    // class object, so the methods below attach to it.
    auto circuit = py::reinterpret_borrow<py::classh<Circuit>>(m.attr("Circuit"));
    circuit
        .def(
            "noise",
            [](Circuit& self, const Channel& channel, const py::object& qubits) {
                // One index for a single-qubit channel, or a list of qubits.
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

    // Takes the circuit as const, so the result is always a new circuit.
    m.def(
        "with_noise",
        [](const Circuit* circuit, const NoiseModel& model) { return with_noise(deref(circuit), model); },
        "A new circuit with the model's channels after every matching gate and its readout errors after "
        "every measurement, as noise records (blocks are flattened onto the circuit's qubits).",
        py::arg("circuit"), py::arg("model"));
}

void bind_noise_records(py::module_& m) {
    // Instruction must already be registered, and its wrapped type is Gate, so the property reads
    // the record directly.
    auto instruction = py::reinterpret_borrow<py::classh<Gate>>(m.attr("Instruction"));
    instruction.def_property_readonly(
        "channel",
        [](const Gate& gate) -> std::optional<Channel> {
            // Only noise records carry a channel. Any other kind gives None, and a noise record is
            // turned back into its Channel by channel_of.
            if (gate.kind != GateKind::noise) return std::nullopt;
            return channel_of(gate);
        },
        "The channel of a noise record; None for every other kind.");
}

}  // namespace vorn::python
