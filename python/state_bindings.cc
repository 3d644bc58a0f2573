#include <pybind11/complex.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/typing.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "arguments.h"
#include "bindings.h"
#include "circuit_argument.h"
#include "methods.h"
#include "pickle_bytes.h"
#include "signal_watch.h"
#include "state_memory.h"
#include "statevector/kernels.h"

namespace py = pybind11;

namespace vorn::python {
namespace {

using Amplitude = std::complex<double>;
using AmplitudeArray = py::array_t<Amplitude, py::array::c_style | py::array::forcecast>;

std::string from_numpy_message(const std::string& what) { return "State.from_numpy: " + what; }

// A None entry converts to NaN, and NaN or an infinity makes every probability and expectation value
// read from the state meaningless; both are refused, naming the first such amplitude.
void require_finite(const State& state, const py::object& values) {
    for (std::size_t i = 0; i < state.amplitudes.size(); ++i) {
        const Amplitude a = state.amplitudes[i];
        if (std::isfinite(a.real()) && std::isfinite(a.imag())) continue;
        const bool none =
            PySequence_Check(values.ptr()) != 0 && py::len(values) > i && values[py::int_(i)].is_none();
        throw std::invalid_argument(from_numpy_message(
            "amplitude " + std::to_string(i) +
            (none ? " is None" : " is not finite: " + std::string(py::repr(py::cast(a))))));
    }
}

State state_from_numpy(const py::object& values) {
    const auto refuse = [&] {
        return py::type_error(
            from_numpy_message("expected a 1-D array or sequence of complex numbers, got " +
                               std::string(py::str(py::type::of(values).attr("__name__")))));
    };
    // None would otherwise convert to a lone NaN amplitude.
    if (values.is_none()) throw refuse();
    AmplitudeArray array = AmplitudeArray::ensure(values);
    if (!array) throw refuse();
    if (array.ndim() != 1) {
        throw std::invalid_argument(
            from_numpy_message("expected a 1-D array, got " + std::to_string(array.ndim()) + " dimensions"));
    }
    const std::size_t count = static_cast<std::size_t>(array.shape(0));
    if (!std::has_single_bit(count)) {
        throw std::invalid_argument(from_numpy_message(
            "the number of amplitudes must be a power of two (1, 2, 4, ...), got " + std::to_string(count)));
    }
    require_room_for_state(count);
    State state;
    state.amplitudes.assign(array.data(), array.data() + count);
    require_finite(state, values);
    return state;
}

// |a|^2 written out as the Born-rule draw sums it, so the two agree to the last bit (in double
// for a single-precision state too, from its amplitudes widened).
py::array_t<double> probabilities(const State& state) {
    const std::size_t count = state.size();
    py::array_t<double> result(static_cast<py::ssize_t>(count));
    double* out = result.mutable_data();
    {
        py::gil_scoped_release unlocked;
        internal::by_precision(state, [&]<class T>() {
            const std::complex<T>* in = internal::amplitudes_of<T>(state).data();
            internal::parallel_for(count, [&](std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i) {
                    const double re = in[i].real(), im = in[i].imag();
                    out[i] = re * re + im * im;
                }
            });
        });
    }
    return result;
}

// A pickled State is (format version, the amplitudes as little-endian complex128 bytes); a
// single-precision one is (format version, complex64 bytes, "single"), which a reader of the pair
// alone refuses rather than misreads.
constexpr int state_format_version = 1;
constexpr const char* single_payload_tag = "single";

static_assert(std::endian::native == std::endian::little, "pickled states hold little-endian amplitudes");

// The declared type stays the pair's, as the double payload has always had it.
py::typing::Tuple<int, py::bytes> state_to_pickle(const State& state) {
    if (state.precision == Precision::Single) {
        const auto* data = reinterpret_cast<const char*>(state.single_amplitudes.data());
        py::tuple payload = py::make_tuple(state_format_version,
                                           py::bytes(data, state.size() * sizeof(std::complex<float>)),
                                           single_payload_tag);
        return py::reinterpret_steal<py::typing::Tuple<int, py::bytes>>(payload.release());
    }
    const auto* data = reinterpret_cast<const char*>(state.amplitudes.data());
    return py::make_tuple(state_format_version, py::bytes(data, state.amplitudes.size() * sizeof(Amplitude)));
}

bool is_single_payload(const py::object& payload) {
    return py::isinstance<py::tuple>(payload) && py::len(payload) == 3 &&
           py::isinstance<py::str>(payload[py::int_(2)]) &&
           payload[py::int_(2)].cast<std::string>() == single_payload_tag;
}

State state_from_pickle(const py::object& payload) {
    const bool single = is_single_payload(payload);
    if (!py::isinstance<py::tuple>(payload) || (py::len(payload) != 2 && !single) ||
        !py::isinstance<py::int_>(payload[py::int_(0)])) {
        throw std::invalid_argument("cannot unpickle a State: expected (format version, amplitude bytes)");
    }
    const auto tuple = py::reinterpret_borrow<py::tuple>(payload);
    // Compared as a Python integer (a bool as 0 or 1): a version of any size is just one this Vorn
    // does not read.
    const auto version = py::reinterpret_steal<py::int_>(PyNumber_Index(tuple[0].ptr()));
    if (!version) throw py::error_already_set();
    if (!version.equal(py::int_(state_format_version))) {
        throw std::invalid_argument("cannot unpickle a State saved in format version " +
                                    std::string(py::str(version)) + "; this Vorn reads version " +
                                    std::to_string(state_format_version));
    }
    const std::string_view bytes = bytes_view(tuple[1], "State");
    const std::size_t width = single ? sizeof(std::complex<float>) : sizeof(Amplitude);
    const std::size_t count = bytes.size() / width;
    if (bytes.size() % width != 0 || !std::has_single_bit(count)) {
        throw std::invalid_argument("cannot unpickle a State: " + std::to_string(bytes.size()) +
                                    " bytes are not a power-of-two number of " +
                                    (single ? "complex64" : "complex128") + " amplitudes");
    }
    State state;
    if (single) {
        require_room_for_state(count, Precision::Single);
        state.precision = Precision::Single;
        state.single_amplitudes.resize(count);
        std::memcpy(state.single_amplitudes.data(), bytes.data(), bytes.size());
        return state;
    }
    require_room_for_state(count);
    state.amplitudes.resize(count);
    std::memcpy(state.amplitudes.data(), bytes.data(), bytes.size());
    return state;
}

}  // namespace

StateClass declare_state(py::module_& m) {
    return StateClass(m, "State", "A quantum state vector of 2^n complex amplitudes.", py::buffer_protocol());
}

void define_state(StateClass& state) {
    state
        .def("__len__", [](const State& s) { return s.size(); })
        // Negative indices never get here (the unsigned conversion refuses them); the empty
        // IndexError past the end is what lets list(state) stop.
        .def(
            "__getitem__",
            [](const State& s, std::size_t index) {
                if (index >= s.size()) throw py::index_error();
                return s.amplitude(index);
            },
            py::arg("index"))
        .def("print", &State::print, "Render the amplitudes as a list of basis states in Dirac notation.")
        .def("__str__", &State::print)
        .def("__repr__", [](const State& s) {
            return "<vorn.State size=" + std::to_string(s.size()) +
                   (s.precision == Precision::Single ? std::string(" precision=single") : std::string()) + ">";
        });

    // The view is read-only: a State never changes once made, which is what lets the calls below
    // (and any thread holding a view) read it without the interpreter lock. Copy it with np.array
    // to get a writable array, and make a State of that with from_numpy.
    // A single-precision state's view is complex64.
    state.def_buffer([](State& s) {
        if (s.precision == Precision::Single) {
            using Single = std::complex<float>;
            return py::buffer_info(s.single_amplitudes.data(), static_cast<py::ssize_t>(sizeof(Single)),
                                   py::format_descriptor<Single>::format(), 1,
                                   {static_cast<py::ssize_t>(s.single_amplitudes.size())},
                                   {static_cast<py::ssize_t>(sizeof(Single))}, /*readonly=*/true);
        }
        return py::buffer_info(s.amplitudes.data(), static_cast<py::ssize_t>(sizeof(Amplitude)),
                               py::format_descriptor<Amplitude>::format(), 1,
                               {static_cast<py::ssize_t>(s.amplitudes.size())},
                               {static_cast<py::ssize_t>(sizeof(Amplitude))}, /*readonly=*/true);
    });
    state.def_property_readonly(
        "n_qubits",
        [](const State& s) { return static_cast<std::size_t>(std::bit_width(s.size()) - 1); },
        "The number of qubits n of the 2^n amplitudes.");
    state.def_property_readonly(
        "precision", [](const State& s) { return precision_text(s.precision); },
        "The element type of the amplitudes: 'double' (complex128, the default of every call) or 'single' "
        "(complex64, from a call made with precision='single').");
    state.def("probabilities", &probabilities,
              "The Born-rule probability |a|^2 of every amplitude, as a new float64 array in index order.");
    state.def_static("from_numpy", &state_from_numpy,
                     "A new state holding a copy of the given amplitudes: a 1-D NumPy array or sequence of "
                     "complex numbers whose length is a power of two (amplitude i belongs to the basis state "
                     "in which qubit q is 1 exactly when bit q of i is). The amplitudes are taken as given, "
                     "without normalising them; None, NaN and infinite entries are refused (ValueError).",
                     py::arg("array"));
    // The circuit and the state are copied while the interpreter lock is held, so that the run,
    // which goes without it, works on data no other thread can reach; Ctrl-C abandons the copy and
    // leaves everything as it was.
    state.def(
        "evolve",
        [](const State& self, const CircuitArgument& circuit) {
            Circuit own = circuit.get();
            State start = copy_state(self);
            py::gil_scoped_release unlocked;
            const internal::InterruptCheck check{SignalWatch{}};
            return vorn::run(own, std::move(start));
        },
        "Run the circuit starting from this state rather than from |0...0>, and return the resulting "
        "state; this state is left unchanged. The state must hold 2^n amplitudes for the circuit's n "
        "qubits.",
        py::arg("circuit"));

    // Copies are whole native copies.
    state.def(py::pickle(&state_to_pickle, &state_from_pickle));
    state.def("__copy__", &copy_state);
    state.def(
        "__deepcopy__", [](const State& s, const py::dict&) { return copy_state(s); }, py::arg("memo"));
}

}  // namespace vorn::python
