#include <pybind11/pybind11.h>

#include "arguments.h"
#include "bindings.h"
#include "methods.h"
#include "signal_watch.h"
#include "vorn/statevector.h"

namespace py = pybind11;

namespace vorn::python {

// What the automatic method makes of a circuit. Both walk each distinct sub-circuit once, in time
// linear in what the circuit stores; they keep the interpreter lock (a copy would cost as much as
// the walk) and look for Ctrl-C between records all the same.
void bind_method_functions(py::module_& m) {
    m.def(
        "is_clifford",
        [](const Circuit* circuit) {
            const internal::InterruptCheck check{SignalWatch{}};
            return vorn::is_clifford(deref(circuit));
        },
        "True if the circuit uses only Clifford gates, so the stabilizer backend can simulate it.",
        py::arg("circuit"));
    m.def(
        "chosen_method",
        [](const Circuit* circuit) {
            const internal::InterruptCheck check{SignalWatch{}};
            return method_text(vorn::chosen_method(deref(circuit)));
        },
        "The backend 'auto' picks for this circuit: 'stabilizer' for Clifford circuits, 'statevector' "
        "otherwise.",
        py::arg("circuit"));
}

}  // namespace vorn::python
