#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "qubit_arguments.h"

namespace vorn::python {

// A list argument that must arrive as a Python sequence. The binding library's vector conversion
// also takes sets and other unordered iterables; a qubit map or a list of Hamiltonian terms means
// something only in a definite order, so those are refused at overload resolution instead.
template <typename T>
struct Sequence {
    std::vector<T> items;
};

// `Circuit` and `State` arguments are bound as pointers so that None passes overload resolution and
// then fails here with an empty RuntimeError, as a failed reference cast reads. Bound as references,
// None would count as a mismatch and end in a TypeError instead.
template <typename T>
const T& deref(const T* object) {
    if (object == nullptr) throw std::runtime_error("");
    return *object;
}

}  // namespace vorn::python

namespace pybind11::detail {

template <typename T>
struct type_caster<vorn::python::Sequence<T>> {
    PYBIND11_TYPE_CASTER(vorn::python::Sequence<T>,
                         const_name("collections.abc.Sequence[") + make_caster<T>::name + const_name("]"));

    bool load(handle src, bool convert) {
        PyObject* object = src.ptr();
        if (PySequence_Check(object) == 0 || PyUnicode_Check(object) || PyBytes_Check(object)) return false;
        make_caster<std::vector<T>> elements;
        if (!elements.load(src, convert)) return false;
        value.items = cast_op<std::vector<T>&&>(std::move(elements));
        return true;
    }
};

}  // namespace pybind11::detail

namespace vorn::python {

// A Hamiltonian argument: (coefficient, Pauli string) terms, in order.
using Terms = Sequence<std::pair<double, std::string>>;

// One qubit index, or a sequence of them; a negative or non-integer index is refused with a
// message that says so (qubit_arguments.h).
inline std::vector<std::size_t> qubits_from(const pybind11::object& qubits) {
    if (PySequence_Check(qubits.ptr()) != 0 && !is_text(qubits)) return qubit_indices(qubits);
    if (PyIndex_Check(qubits.ptr()) || PyFloat_Check(qubits.ptr())) return {qubit_index(qubits)};
    throw pybind11::type_error(qubits_type_message(qubits));
}

}  // namespace vorn::python
