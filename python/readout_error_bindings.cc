/*
 * Registers the Python ReadoutError class in two steps: declare_readout_error creates the class
 * object on the module, and define_readout_error then attaches to that same object the
 * constructor, read-only probabilities, equality, repr, pickling and copying.
 */
#include <pybind11/pybind11.h>

#include <string>

#include "bindings.h"

namespace py = pybind11;

namespace vorn::python {

ReadoutErrorClass declare_readout_error(py::module_& m) {
    return ReadoutErrorClass(
        m, "ReadoutError",
        "A classical error on measured bits: a 0 is read as 1 with probability p1_given0, a 1 "
        "as 0 with probability p0_given1.");
}

void define_readout_error(ReadoutErrorClass& readout_error) {
    // The second __eq__ overload takes any object, so comparing with a non-ReadoutError returns
    // False instead of raising; pickling stores the two probabilities as a tuple and rebuilds
    // through this same two-argument constructor.
    readout_error.def(py::init<double, double>(), py::arg("p1_given0"), py::arg("p0_given1"))
        .def_readonly("p1_given0", &ReadoutError::p1_given0)
        .def_readonly("p0_given1", &ReadoutError::p0_given1)
        .def(
            "__eq__", [](const ReadoutError& a, const ReadoutError& b) { return a == b; }, py::is_operator())
        .def(
            "__eq__", [](const ReadoutError&, const py::object&) { return false; }, py::is_operator())
        .def("__repr__",
             [](const ReadoutError& e) {
                 // Python's float repr gives the shortest text that reads back to the same value,
                 // so 0.1 prints as 0.1 rather than as a long decimal expansion.
                 return "ReadoutError(p1_given0=" + std::string(py::repr(py::float_(e.p1_given0))) +
                        ", p0_given1=" + std::string(py::repr(py::float_(e.p0_given1))) + ")";
             })
        .def(py::pickle(
            [](const ReadoutError& e) { return py::make_tuple(e.p1_given0, e.p0_given1); },
            [](const py::tuple& t) { return ReadoutError(t[0].cast<double>(), t[1].cast<double>()); }))
        .def("__copy__", [](const ReadoutError& e) { return e; })
        .def(
            "__deepcopy__", [](const ReadoutError& e, const py::dict&) { return e; }, py::arg("memo"));
}

}  // namespace vorn::python
