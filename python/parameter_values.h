#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "circuit/messages.h"
#include "vorn/circuit.h"

// Values for a circuit's parameters as Python callers give them: a dict keyed by Parameter or by
// name, or a sequence (a list, a NumPy array) in circuit.parameters order. Every call that takes
// values (assign, the compiled simulation, the sweeps, the gradients) reads them here.
namespace vorn::python {

// The parameter a dict key names: a Parameter of the circuit, or the name of one.
inline const Parameter& keyed_parameter(const std::vector<Parameter>& parameters, const pybind11::handle& key) {
    if (pybind11::isinstance<pybind11::str>(key)) {
        const std::string name = key.cast<std::string>();
        for (const Parameter& p : parameters)
            if (p.name == name) return p;
        throw std::invalid_argument(internal::unknown_parameter_message(name));
    }
    const Parameter& given = key.cast<const Parameter&>();
    for (const Parameter& p : parameters)
        if (p == given) return p;
    throw std::invalid_argument(internal::unknown_parameter_message(given.name));
}

// One value per parameter, in the list's order. A dict must name every parameter.
inline std::vector<double> full_values_of(const std::vector<Parameter>& parameters, const pybind11::handle& values) {
    if (pybind11::isinstance<pybind11::dict>(values)) {
        std::vector<double> out(parameters.size());
        std::vector<bool> given(parameters.size(), false);
        for (const auto& [key, value] : values.cast<pybind11::dict>()) {
            const Parameter& p = keyed_parameter(parameters, key);
            const std::size_t k = static_cast<std::size_t>(&p - parameters.data());
            out[k] = value.cast<double>();
            given[k] = true;
        }
        for (std::size_t k = 0; k < parameters.size(); ++k)
            if (!given[k]) throw std::invalid_argument(internal::unbound_parameter_message(parameters[k].name));
        return out;
    }
    const auto array = pybind11::array_t<double, pybind11::array::c_style | pybind11::array::forcecast>::ensure(values);
    if (!array || array.ndim() != 1)
        throw std::invalid_argument("vorn: parameter values are a dict or a one-dimensional sequence of numbers");
    if (static_cast<std::size_t>(array.size()) != parameters.size())
        throw std::invalid_argument(internal::assign_count_message(parameters.size(), array.size()));
    return std::vector<double>(array.data(), array.data() + array.size());
}

inline std::vector<double> full_values(const Circuit& circuit, const pybind11::handle& values) {
    return full_values_of(circuit.parameters(), values);
}

inline Circuit assign_values(const Circuit& circuit, const pybind11::handle& values) {
    if (pybind11::isinstance<pybind11::dict>(values)) {
        std::vector<std::pair<Parameter, double>> pairs;
        for (const auto& [key, value] : values.cast<pybind11::dict>())
            pairs.emplace_back(keyed_parameter(circuit.parameters(), key), value.cast<double>());
        return circuit.assign(pairs);
    }
    return circuit.assign(full_values(circuit, values));
}

}  // namespace vorn::python
