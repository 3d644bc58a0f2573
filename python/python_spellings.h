#pragma once

#include <pybind11/pybind11.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "vorn/simulation.h"

// The native refusals name methods as C++ spells them ("use Method::Auto or Method::StateVector").
// The functions that take the specified method texts keep those messages as they are; the calls
// added since (simulate, counts) speak Python: "use method='auto' or method='statevector'".
namespace vorn::python {

inline std::string python_spelling(std::string text) {
    static const std::pair<const char*, Method> enumerators[] = {
        {"Method::Auto", Method::Auto},
        {"Method::StateVector", Method::StateVector},
        {"Method::Stabilizer", Method::Stabilizer},
        {"Method::Trajectory", Method::Trajectory},
        {"Method::DensityMatrix", Method::DensityMatrix},
        {"Method::Frames", Method::Frames},
    };
    for (const auto& [spelling, method] : enumerators) {
        const std::string native = spelling;
        const std::string python = "method='" + std::string(method_text(method)) + "'";
        for (std::size_t at = text.find(native); at != std::string::npos; at = text.find(native, at + python.size()))
            text.replace(at, native.size(), python);
    }
    return text;
}

// Runs `call`, raising a refusal whose text names a C++ spelling with the Python one instead.
template <typename Call>
auto with_python_spellings(Call&& call) {
    try {
        return call();
    } catch (const std::invalid_argument& refusal) {
        std::string text = python_spelling(refusal.what());
        if (text == refusal.what()) throw;
        throw pybind11::value_error(text);
    }
}

}  // namespace vorn::python
