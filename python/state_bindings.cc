#include <pybind11/complex.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>

#include "bindings.h"
#include "vorn/statevector.h"

namespace py = pybind11;

namespace vorn::python {

void bind_state(py::module_& m) {
    py::classh<State>(m, "State", "A quantum state vector of 2^n complex amplitudes.", py::buffer_protocol())
        .def("__len__", [](const State& state) { return state.amplitudes.size(); })
        // Negative indices never get here (the unsigned conversion refuses them); the empty
        // IndexError past the end is what lets list(state) stop.
        .def(
            "__getitem__",
            [](const State& state, std::size_t index) {
                if (index >= state.amplitudes.size()) throw py::index_error();
                return state.amplitudes[index];
            },
            py::arg("index"))
        .def("print", &State::print, "Render the amplitudes as a list of basis states in Dirac notation.")
        .def("__str__", &State::print)
        .def("__repr__", [](const State& state) {
            return "<vorn.State size=" + std::to_string(state.amplitudes.size()) + ">";
        });
}

}  // namespace vorn::python
