#pragma once

#include <stdexcept>
#include <string>

#include "vorn/simulation.h"

namespace vorn::python {

// Called first thing in every function that takes a method, so a bad name never starts a simulation.
inline Method parse_method(const std::string& text) {
    if (text == "auto") return Method::Auto;
    if (text == "statevector") return Method::StateVector;
    if (text == "stabilizer") return Method::Stabilizer;
    throw std::invalid_argument("method must be 'auto', 'statevector', or 'stabilizer'");
}

inline std::string method_text(Method method) {
    switch (method) {
        case Method::StateVector:
            return "statevector";
        case Method::Stabilizer:
            return "stabilizer";
        default:
            return "auto";
    }
}

}  // namespace vorn::python
