/*
 * Binds Channel to Python. Static factory methods make each form, and read-only properties report
 * its width, form, parameters and Kraus matrices. Equality, copying and pickling give it value
 * semantics. Kraus input goes through matrices_from, which forces each item into a C-ordered
 * complex square array. Output comes back as fresh NumPy arrays from kraus_arrays. Pickling goes
 * through a noise record: channel_state places the channel on a scratch circuit and keeps that
 * record's params under the tag 1. channel_from_state rebuilds a noise Gate from those params and
 * hands it to channel_of.
 */
#include <pybind11/complex.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/typing.h>

#include <algorithm>
#include <complex>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "bindings.h"

namespace py = pybind11;

namespace vorn::python {
namespace {

using Matrix = Channel::Matrix;

// Gives the text the form property returns. The return after the switch is reached only for a
// value outside the enum, and reads as 'kraus'.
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

// Square complex matrices of any array-like form, row-major.
std::vector<Matrix> matrices_from(const py::iterable& matrices) {
    std::vector<Matrix> result;
    // forcecast accepts nested lists, real arrays and complex arrays alike. An item that cannot be
    // converted leaves array empty and gets the same ValueError. Only squareness is checked here:
    // a 2x3 array is refused, while a 3x3 one passes on to Channel::kraus.
    for (const py::handle item : matrices) {
        const auto array =
            py::array_t<std::complex<double>, py::array::c_style | py::array::forcecast>::ensure(item);
        if (!array || array.ndim() != 2 || array.shape(0) != array.shape(1))
            throw py::value_error("vorn: a Kraus matrix must be a square 2-D array");
        // Copies the C-ordered data flat, so entry (r, c) lands at r * dim + c, the row-major
        // layout the class expects.
        result.emplace_back(array.data(), array.data() + array.size());
    }
    return result;
}

py::typing::List<py::array_t<std::complex<double>>> kraus_arrays(const Channel& channel) {
    py::typing::List<py::array_t<std::complex<double>>> list;
    // dim is 2^n, e.g. 4 for a two-qubit channel. Each Kraus matrix must hold dim * dim entries to
    // fill the fresh array.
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
    // The scratch circuit starts empty and the channel goes on qubits 0 to n-1, so its noise
    // record is always node 0. Those params are the whole pickled payload.
    Circuit scratch(channel.n_qubits());
    std::vector<std::size_t> qubits(channel.n_qubits());
    for (std::size_t i = 0; i < qubits.size(); ++i) qubits[i] = i;
    scratch.noise(channel, qubits);
    return py::make_tuple(1, scratch.dag().nodes[0].gate.params);
}

Channel channel_from_state(const py::tuple& state) {
    // Anything other than a 2-tuple tagged 1 is refused. pybind11 turns invalid_argument into
    // ValueError.
    if (state.size() != 2 || state[0].cast<int>() != 1)
        throw std::invalid_argument("cannot unpickle a Channel: expected (1, parameters)");
    Gate record;
    record.kind = GateKind::noise;
    record.params = state[1].cast<std::vector<double>>();
    // The record gets max_kraus_qubits qubit slots, all 0. The channel itself is rebuilt by
    // channel_of from params alone.
    record.qubits.assign(Channel::max_kraus_qubits, 0);
    return channel_of(record);
}

}  // namespace

ChannelClass declare_channel(py::module_& m) {
    return ChannelClass(
        m, "Channel",
        "A noise channel (a completely positive, trace-preserving map), made by one of the static "
        "methods. Immutable; pickles and compares by value.");
}

void define_channel(ChannelClass& channel) {
    // The two __eq__ overloads are tried in order. A Channel compares by value, and any other
    // object falls through to the second, which returns False instead of raising. __copy__ and
    // __deepcopy__ return a new Python object holding a copy of the channel, which is enough
    // because a Channel is immutable.
    channel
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
}

}  // namespace vorn::python
