/*
 * Registers the state-vector thread-count setter and getter as Python module functions, each
 * forwarding to its native call.
 */
#include <pybind11/pybind11.h>

#include "bindings.h"

namespace py = pybind11;

namespace vorn::python {

void bind_thread_functions(py::module_& m) {
    m.def(
        "set_num_threads", &vorn::set_num_threads,
        "Threads the state-vector backend uses to apply each gate (0 = hardware concurrency). Defaults to 1; "
        "only large states are parallelized.",
        py::arg("threads"));
    m.def("num_threads", &vorn::num_threads, "The current state-vector thread count.");
}

}  // namespace vorn::python
