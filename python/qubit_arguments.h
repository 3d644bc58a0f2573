#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <vector>

#include "argument_messages.h"

// Qubit arguments for the builders that came after the first ones, and the list forms of the
// one-qubit builders (c.h([0, 1, 2]), c.h(range(n))).
//
// The first builders keep the binding library's conversion of a lone index, so that a negative
// index, a float or a text fails there as it always has; their list form is new, so its entries
// get the errors below. The later builders say what is wrong with any qubit argument: a negative
// index is an IndexError (it does not count from the end), a non-integer a TypeError.
namespace vorn::python {

// The index an int-like object (an int, a NumPy integer, anything with __index__, not a float)
// stands for, or the error that says why it is none.
inline std::size_t qubit_index(pybind11::handle object) {
    PyObject* ptr = object.ptr();
    if (PyFloat_Check(ptr) || PyUnicode_Check(ptr) || !PyIndex_Check(ptr))
        throw pybind11::type_error(qubit_type_message(object));
    const auto value = pybind11::reinterpret_steal<pybind11::int_>(PyNumber_Index(ptr));
    if (!value) throw pybind11::error_already_set();
    if (value < pybind11::int_(0)) throw pybind11::index_error(negative_qubit_message(value));
    const unsigned long long index = PyLong_AsUnsignedLongLong(value.ptr());
    if (index == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
        PyErr_Clear();
        throw pybind11::index_error(huge_qubit_message(value));
    }
    return static_cast<std::size_t>(index);
}

// Text is iterable but never a list of qubits.
inline bool is_text(pybind11::handle object) {
    PyObject* ptr = object.ptr();
    return PyUnicode_Check(ptr) || PyBytes_Check(ptr) || PyByteArray_Check(ptr);
}

// The indices of an iterable, in its order.
inline std::vector<std::size_t> qubit_indices(pybind11::handle iterable) {
    std::vector<std::size_t> indices;
    for (pybind11::handle item : pybind11::iter(iterable)) indices.push_back(qubit_index(item));
    return indices;
}

inline bool is_iterable(pybind11::handle object) {
    PyObject* iterator = PyObject_GetIter(object.ptr());
    if (iterator == nullptr) {
        PyErr_Clear();
        return false;
    }
    Py_DECREF(iterator);
    return true;
}

// One qubit index, checked as above.
struct QubitIndex {
    std::size_t value = 0;
};

// The qubit argument of a one-qubit builder: one index, or an iterable of them (one gate on each,
// in order). `Strict`: a lone index converts as the first builders' always did.
template <bool Strict>
struct OneOrMoreQubits {
    std::vector<std::size_t> items;
};

using FirstBuilderQubits = OneOrMoreQubits<true>;
using LaterBuilderQubits = OneOrMoreQubits<false>;

}  // namespace vorn::python

namespace pybind11::detail {

template <>
struct type_caster<vorn::python::QubitIndex> {
    PYBIND11_TYPE_CASTER(vorn::python::QubitIndex, make_caster<std::size_t>::name);

    bool load(handle src, bool) {
        value.value = vorn::python::qubit_index(src);
        return true;
    }
};

template <bool Strict>
struct type_caster<vorn::python::OneOrMoreQubits<Strict>> {
    PYBIND11_TYPE_CASTER(vorn::python::OneOrMoreQubits<Strict>,
                         make_caster<std::size_t>::name + const_name(" | collections.abc.Iterable[") +
                             make_caster<std::size_t>::name + const_name("]"));

    bool load(handle src, bool convert) {
        using namespace vorn::python;
        value.items.clear();
        // Iterables first: a NumPy array of indices also has __index__ (for one element).
        if (!is_text(src) && is_iterable(src)) {
            value.items = qubit_indices(src);
            return true;
        }
        if (PyIndex_Check(src.ptr()) || PyFloat_Check(src.ptr())) {
            if (Strict) {
                make_caster<std::size_t> index;
                if (!index.load(src, convert)) return false;
                value.items.push_back(cast_op<std::size_t>(index));
            } else {
                value.items.push_back(qubit_index(src));
            }
            return true;
        }
        if (Strict) return false;
        throw type_error(qubits_type_message(src));
    }
};

}  // namespace pybind11::detail
