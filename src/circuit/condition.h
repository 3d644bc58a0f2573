#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "vorn/circuit.h"

// A conditioned record keeps its condition in its angle list: params[0] is the value and
// params[1..] the classical bits read, bit i of the value standing for params[1 + i]. Doubles hold
// integers exactly up to 2^53, which bounds both (see max_condition_bits), and the record then
// needs no field of its own: copying, pickling and comparing records treat it like any other.
namespace vorn::internal {

inline constexpr std::size_t max_condition_bits = 53;
inline constexpr std::size_t max_condition_clbit = std::size_t{1} << 53;

inline Condition read_condition(const Gate& gate) {
    Condition condition;
    if (gate.params.empty()) return condition;
    condition.value = static_cast<std::uint64_t>(gate.params[0]);
    for (std::size_t i = 1; i < gate.params.size(); ++i)
        condition.bits.push_back(static_cast<std::size_t>(gate.params[i]));
    return condition;
}

inline std::vector<double> condition_params(const Condition& condition) {
    std::vector<double> params{static_cast<double>(condition.value)};
    for (const std::size_t bit : condition.bits) params.push_back(static_cast<double>(bit));
    return params;
}

// Whether the angle list is one that condition_params could have written: integral, in range, at
// least one bit, no bit twice, a value that fits the bits.
inline bool condition_params_sound(const std::vector<double>& params) {
    if (params.size() < 2 || params.size() > 1 + max_condition_bits) return false;
    for (const double p : params) {
        if (!(p >= 0.0) || p >= static_cast<double>(max_condition_clbit) ||
            p != static_cast<double>(static_cast<std::uint64_t>(p)))
            return false;
    }
    const std::size_t n_bits = params.size() - 1;
    if (static_cast<std::uint64_t>(params[0]) >> n_bits != 0) return false;
    for (std::size_t i = 1; i < params.size(); ++i)
        for (std::size_t j = i + 1; j < params.size(); ++j)
            if (params[i] == params[j]) return false;
    return true;
}

// Refuses, with `prefix` naming the refusing part, a conditioned record stored by hand that no
// builder makes: no operation, fewer qubits than the operation, or an unreadable condition.
inline void require_sound_conditioned(const std::string& prefix, const Gate& gate) {
    if (!gate.sub || gate.qubits.size() < gate.sub->n_qubits() || !condition_params_sound(gate.params))
        throw std::invalid_argument(prefix + "a conditioned record is malformed");
}

}  // namespace vorn::internal
