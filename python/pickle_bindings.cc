/*
 * Adds pickling and copying to the Circuit and State classes, which it fetches from the module by
 * name, so both must already be registered. A Circuit pickles to the bytes of circuit_to_bytes. A
 * State pickles to (format version, raw amplitude bytes), and reading checks shape, version,
 * length and size before copying the bytes back. Copies of both classes are made by copy
 * construction.
 */
#include <pybind11/pybind11.h>

#include <bit>
#include <complex>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "bindings.h"
#include "state_memory.h"
#include "vorn/circuit.h"
#include "vorn/statevector.h"

namespace py = pybind11;

namespace vorn::python {
namespace {

// A pickled State is (format version, the amplitudes as little-endian complex128 bytes).
constexpr int state_format_version = 1;

// The amplitude array's memory is written and read as is, so builds are refused on hosts that are
// not little-endian.
static_assert(std::endian::native == std::endian::little, "pickled states hold little-endian amplitudes");

// Returns a view into the bytes object's own buffer, valid only while payload lives; both callers
// use it within the same call. A non-bytes payload gives, e.g., "cannot unpickle a State from a
// str".
std::string_view bytes_view(const py::object& payload, const char* what) {
    if (!py::isinstance<py::bytes>(payload)) {
        throw py::type_error(std::string("cannot unpickle a ") + what + " from a " +
                             std::string(py::str(py::type::of(payload).attr("__name__"))));
    }
    char* data = nullptr;
    py::ssize_t size = 0;
    PyBytes_AsStringAndSize(payload.ptr(), &data, &size);
    return {data, static_cast<std::size_t>(size)};
}

// Each complex<double> takes 16 bytes, so 8 amplitudes pickle to 128 bytes.
auto state_to_pickle(const State& state) {
    const auto* data = reinterpret_cast<const char*>(state.amplitudes.data());
    return py::make_tuple(state_format_version,
                          py::bytes(data, state.amplitudes.size() * sizeof(std::complex<double>)));
}

State state_from_pickle(const py::object& payload) {
    if (!py::isinstance<py::tuple>(payload) || py::len(payload) != 2 ||
        !py::isinstance<py::int_>(payload[py::int_(0)])) {
        throw std::invalid_argument("cannot unpickle a State: expected (format version, amplitude bytes)");
    }
    const auto tuple = py::reinterpret_borrow<py::tuple>(payload);
    const long long version = tuple[0].cast<long long>();
    if (version != state_format_version) {
        throw std::invalid_argument("cannot unpickle a State saved in format version " +
                                    std::to_string(version) + "; this Vorn reads version " +
                                    std::to_string(state_format_version));
    }
    const std::string_view bytes = bytes_view(tuple[1], "State");
    // 128 bytes give count 8 and pass. 100 bytes fail the remainder test, 96 bytes give 6, which
    // is not a power of two, and 0 bytes give count 0, which has_single_bit rejects.
    const std::size_t count = bytes.size() / sizeof(std::complex<double>);
    if (bytes.size() % sizeof(std::complex<double>) != 0 || !std::has_single_bit(count)) {
        throw std::invalid_argument("cannot unpickle a State: " + std::to_string(bytes.size()) +
                                    " bytes are not a power-of-two number of complex128 amplitudes");
    }
    // Called before the vector is resized, so the size check runs before any allocation.
    require_room_for_state(count);
    State state;
    state.amplitudes.resize(count);
    std::memcpy(state.amplitudes.data(), bytes.data(), bytes.size());
    return state;
}

}  // namespace

// Copies of either class are whole native copies: a circuit's block sub-circuits never change once
// made, so a copy may share them and still be as deep as a deep copy needs to be.
void bind_pickling(py::module_& m) {
    auto circuit = py::reinterpret_borrow<py::classh<Circuit>>(m.attr("Circuit"));
    circuit.def(py::pickle(
        [](const Circuit& c) { return py::bytes(circuit_to_bytes(c)); },
        [](const py::object& payload) { return circuit_from_bytes(bytes_view(payload, "Circuit")); }));
    // Both __copy__ and __deepcopy__ copy-construct, and the memo dict is ignored.
    circuit.def("__copy__", [](const Circuit& c) { return Circuit(c); });
    circuit.def(
        "__deepcopy__", [](const Circuit& c, const py::dict&) { return Circuit(c); }, py::arg("memo"));

    auto state = py::reinterpret_borrow<py::classh<State>>(m.attr("State"));
    state.def(py::pickle(&state_to_pickle, &state_from_pickle));
    state.def("__copy__", &copy_state);
    state.def(
        "__deepcopy__", [](const State& s, const py::dict&) { return copy_state(s); }, py::arg("memo"));
}

}  // namespace vorn::python
