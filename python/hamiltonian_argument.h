#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "argument_messages.h"

// A Hamiltonian argument in any of the forms people hold one in: (coefficient, Pauli) terms as
// always, (Pauli, coefficient) terms as Qiskit's SparsePauliOp.to_list() gives them (each term is
// read by its types, so the two orders may even mix), a dict {Pauli: coefficient}, or a Qiskit
// SparsePauliOp itself (recognised by its class, so Qiskit is never imported here). Coefficients
// may be complex: the expectation value of a Hermitian operator is real, so an imaginary part up to
// 1e-12 (rounding) is dropped and a larger one refused. Anything else (a set, a term of three
// entries) fails conversion as it always has.
namespace vorn::python {

struct HamiltonianTerms {
    std::vector<std::pair<double, std::string>> items;
};

inline constexpr double max_dropped_imaginary = 1e-12;

}  // namespace vorn::python

namespace pybind11::detail {

template <>
struct type_caster<vorn::python::HamiltonianTerms> {
    PYBIND11_TYPE_CASTER(vorn::python::HamiltonianTerms,
                         const_name("collections.abc.Sequence[tuple[complex, str] | tuple[str, complex]] | "
                                    "collections.abc.Mapping[str, complex] | typing.Any"));

    bool load(handle src, bool convert) {
        value.items.clear();
        PyObject* object = src.ptr();
        if (PyDict_Check(object)) {
            for (const auto& [pauli, coefficient] : reinterpret_borrow<dict>(src))
                if (!add(pauli, coefficient, convert)) return false;
            return true;
        }
        if (is_sparse_pauli_op(src)) return load_terms(src.attr("to_list")(), convert);
        return load_terms(src, convert);
    }

private:
    static bool is_text(handle h) { return PyUnicode_Check(h.ptr()) || PyBytes_Check(h.ptr()); }

    static bool is_sparse_pauli_op(handle h) {
        const handle type = type::handle_of(h);
        const std::string module = str(type.attr("__module__"));
        return std::string(str(type.attr("__name__"))) == "SparsePauliOp" && module.rfind("qiskit", 0) == 0 &&
               hasattr(h, "to_list");
    }

    bool load_terms(handle terms, bool convert) {
        if (PySequence_Check(terms.ptr()) == 0 || is_text(terms)) return false;
        const auto items = reinterpret_borrow<pybind11::sequence>(terms);
        for (const auto term : items) {
            if (PySequence_Check(term.ptr()) == 0 || is_text(term) || len(term) != 2) return false;
            const auto entries = reinterpret_borrow<pybind11::sequence>(term);
            const object first = entries[0];
            const object second = entries[1];
            if (is_text(second) && !is_text(first)) {
                if (!add(second, first, convert)) return false;
            } else if (is_text(first) && !is_text(second)) {
                if (!add(first, second, convert)) return false;
            } else {
                return false;
            }
        }
        return true;
    }

    bool add(handle pauli, handle coefficient, bool convert) {
        make_caster<std::string> text;
        if (!text.load(pauli, convert)) return false;
        std::string label = cast_op<std::string&&>(std::move(text));
        const std::optional<double> weight = real_part(label, coefficient, convert);
        if (!weight) return false;
        value.items.emplace_back(*weight, std::move(label));
        return true;
    }

    static std::optional<double> real_part(const std::string& pauli, handle coefficient, bool convert) {
        PyObject* object = coefficient.ptr();
        if (!PyComplex_Check(object)) {
            make_caster<double> real;
            if (real.load(coefficient, convert)) return cast_op<double>(real);
            if (!convert || !hasattr(coefficient, "__complex__")) return std::nullopt;
        }
        const Py_complex z = PyComplex_AsCComplex(object);
        if (z.real == -1.0 && PyErr_Occurred()) {
            PyErr_Clear();
            return std::nullopt;
        }
        if (std::abs(z.imag) > vorn::python::max_dropped_imaginary || std::isnan(z.imag))
            throw value_error(vorn::python::complex_coefficient_message(pauli, str(coefficient)));
        return z.real;
    }
};

}  // namespace pybind11::detail
