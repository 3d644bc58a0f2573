#pragma once

#include <pybind11/pybind11.h>

#include "vorn/parameters.h"

// An angle argument of a gate builder: a number as before, or a Parameter or AngleExpr. Numbers go
// through the binding library's own float conversion with the same rules, and the argument keeps
// the float's name, so every builder signature, stub and message that existed before parameters
// reads as it did; the guide (docs/guide/parameters.md) says that symbols are taken too.
namespace vorn::python {

struct AngleArgument {
    AngleExpr value;
};

}  // namespace vorn::python

namespace pybind11::detail {

template <>
struct type_caster<vorn::python::AngleArgument> {
    PYBIND11_TYPE_CASTER(vorn::python::AngleArgument, make_caster<double>::name);

    bool load(handle src, bool convert) {
        if (isinstance<vorn::Parameter>(src)) {
            value.value = vorn::AngleExpr(src.cast<const vorn::Parameter&>());
            return true;
        }
        if (isinstance<vorn::AngleExpr>(src)) {
            value.value = src.cast<const vorn::AngleExpr&>();
            return true;
        }
        make_caster<double> number;
        if (!number.load(src, convert)) return false;
        value.value = vorn::AngleExpr(cast_op<double>(number));
        return true;
    }

    static handle cast(const vorn::python::AngleArgument& angle, return_value_policy policy, handle parent) {
        return make_caster<vorn::AngleExpr>::cast(angle.value, policy, parent);
    }
};

}  // namespace pybind11::detail
