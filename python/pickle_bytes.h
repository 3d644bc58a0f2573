#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace vorn::python {

// The bytes of a pickled payload, read in place; anything but a bytes object is refused with a
// TypeError that names the class being unpickled and what it was given.
inline std::string_view bytes_view(const pybind11::object& payload, const char* what) {
    if (!pybind11::isinstance<pybind11::bytes>(payload)) {
        throw pybind11::type_error(std::string("cannot unpickle a ") + what + " from a " +
                                   std::string(pybind11::str(pybind11::type::of(payload).attr("__name__"))));
    }
    char* data = nullptr;
    pybind11::ssize_t size = 0;
    PyBytes_AsStringAndSize(payload.ptr(), &data, &size);
    return {data, static_cast<std::size_t>(size)};
}

}  // namespace vorn::python
