#pragma once

#include <pybind11/pybind11.h>

#include <cstdint>
#include <optional>

#include "argument_messages.h"

// The `seed` of the calls added after the first ones (counts, simulate's Simulation.sample,
// samples and counts): None, or an integer in 0 .. 2^32 - 1. Anything else is refused with a
// message that says so, rather than the binding library's list of signatures.
namespace vorn::python {

struct Seed {
    std::optional<std::uint32_t> value;
};

}  // namespace vorn::python

namespace pybind11::detail {

template <>
struct type_caster<vorn::python::Seed> {
    PYBIND11_TYPE_CASTER(vorn::python::Seed, make_caster<std::optional<std::uint32_t>>::name);

    bool load(handle src, bool) {
        using namespace vorn::python;
        value.value.reset();
        if (src.is_none()) return true;
        if (PyFloat_Check(src.ptr()) || !PyIndex_Check(src.ptr())) throw type_error(seed_type_message(src));
        const auto seed = reinterpret_steal<int_>(PyNumber_Index(src.ptr()));
        if (!seed) throw error_already_set();
        if (seed < int_(0) || seed > int_(UINT32_MAX)) throw type_error(seed_range_message(seed));
        value.value = seed.cast<std::uint32_t>();
        return true;
    }
};

}  // namespace pybind11::detail
