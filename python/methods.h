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

// The `fusion` keyword: "exact" (the default) or "wide". Checked with the method, before any
// simulation starts.
inline RunOptions parse_fusion(const std::string& text) {
    RunOptions options;
    if (text == "exact") {
        options.fusion = Fusion::Exact;
    } else if (text == "wide") {
        options.fusion = Fusion::Wide;
    } else {
        throw std::invalid_argument("fusion must be 'exact' or 'wide'");
    }
    return options;
}

// For the calls that also take the methods added after the first three (simulate, counts, ...).
inline Method parse_any_method(const std::string& text) {
    if (text == "trajectory") return Method::Trajectory;
    if (text == "density_matrix") return Method::DensityMatrix;
    if (text == "auto" || text == "statevector" || text == "stabilizer") return parse_method(text);
    throw std::invalid_argument(
        "method must be 'auto', 'statevector', 'stabilizer', 'trajectory', or 'density_matrix'");
}

// Every enumerator is listed, so that a new method is named here or the build warns.
inline std::string method_text(Method method) {
    switch (method) {
        case Method::Auto:
            return "auto";
        case Method::StateVector:
            return "statevector";
        case Method::Stabilizer:
            return "stabilizer";
        case Method::Trajectory:
            return "trajectory";
        case Method::DensityMatrix:
            return "density_matrix";
    }
    // A value outside the enumeration reads as the automatic choice.
    return "auto";
}

}  // namespace vorn::python
