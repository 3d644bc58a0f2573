#pragma once

#include <pybind11/pybind11.h>

#include "argument_messages.h"
#include "arguments.h"
#include "vorn/circuit.h"

// The circuit argument of the calls added after the first ones (simulate, counts, with_noise,
// State.evolve, Circuit.compose): an object of another class is refused with a message naming its
// class and, for a circuit of another library, the converter to use. None still passes and then
// fails as deref says.
namespace vorn::python {

struct CircuitArgument {
    const Circuit* circuit = nullptr;
    const Circuit& get() const { return deref(circuit); }
};

}  // namespace vorn::python

namespace pybind11::detail {

template <>
struct type_caster<vorn::python::CircuitArgument> {
    PYBIND11_TYPE_CASTER(vorn::python::CircuitArgument, make_caster<vorn::Circuit>::name);

    bool load(handle src, bool) {
        value.circuit = nullptr;
        if (src.is_none()) return true;
        if (!isinstance<vorn::Circuit>(src)) throw type_error(vorn::python::circuit_type_message(src));
        value.circuit = src.cast<const vorn::Circuit*>();
        return true;
    }
};

}  // namespace pybind11::detail
