/*
 * Builds the error texts the noise code throws. Each begins "vorn: ", except the two record
 * messages, which take their prefix from the caller.
 */
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// The noise subsystem's error texts, each built in one place.
namespace vorn::internal {

// Formats with %g, which keeps six significant digits and drops trailing zeros: 0.5 gives "0.5",
// 1.5e-11 gives "1.5e-11" and 0.30000001 gives "0.3". Thirty-two characters hold any double in
// this form, terminator included.
inline std::string noise_number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// `what` names the quantity and `channel` the channel. For example ("p", "bit flip", 1.5) reads
// "vorn: p of bit flip must lie in [0, 1], got 1.5".
inline std::string probability_message(const std::string& what, const std::string& channel, double value) {
    return "vorn: " + what + " of " + channel + " must lie in [0, 1], got " + noise_number(value);
}

inline std::string probability_sum_message(const std::string& channel, double sum) {
    return "vorn: the probabilities of " + channel + " sum to " + noise_number(sum) + ", more than 1";
}

inline std::string depolarizing_width_message(std::size_t n) {
    return "vorn: depolarizing acts on 1 or 2 qubits, got " + std::to_string(n);
}

inline constexpr const char* empty_kraus_message = "vorn: a Kraus channel needs at least one matrix";

// `size` is the entry count of one matrix, so an accepted size is 4, 16, 64 or 256.
inline std::string kraus_size_message(std::size_t size) {
    return "vorn: a Kraus matrix of " + std::to_string(size) +
           " entries is not 2^n x 2^n for n = 1 to 4 qubits";
}

inline std::string kraus_mismatch_message(std::size_t first, std::size_t other) {
    return "vorn: the Kraus matrices differ in size (" + std::to_string(first) + " and " +
           std::to_string(other) + " entries)";
}

// `deviation` is the measured distance from the identity, printed before the tolerance that the
// text names.
inline std::string kraus_incomplete_message(double deviation) {
    return "vorn: the Kraus matrices are not complete: the sum of K^dagger K differs from the identity by " +
           noise_number(deviation) + " (more than 1e-10)";
}

inline constexpr const char* kraus_not_finite_message =
    "vorn: a Kraus matrix holds an entry that is not finite";

inline constexpr const char* not_pauli_message =
    "vorn: only depolarizing, bit flip, phase flip and Pauli channels have Pauli probabilities";

inline std::string channel_width_message(std::size_t channel, std::size_t given) {
    return "vorn: a channel on " + std::to_string(channel) + " qubits cannot be placed on " +
           std::to_string(given) + " qubits";
}

// The prefix is pasted in front exactly as given; channel_of passes "vorn: ".
inline std::string noise_record_message(const std::string& prefix) {
    return prefix + "a noise record is malformed";
}

inline std::string readout_record_message(const std::string& prefix) {
    return prefix + "a readout_error record is malformed";
}

// `kind` is the rejected kind's name, and the text points measurements to readout errors instead.
inline std::string model_kind_message(const std::string& kind) {
    return "vorn: a noise model attaches channels to gates and resets, not to '" + kind +
           "' (measurements take readout errors)";
}

inline std::string model_width_message(std::size_t channel, const std::string& kind,
                                       std::size_t kind_qubits) {
    return "vorn: a channel on " + std::to_string(channel) + " qubits cannot follow '" + kind +
           "', which acts on " + std::to_string(kind_qubits) + " qubits";
}

inline constexpr const char* empty_kinds_message = "vorn: a noise rule names at least one gate kind";

inline constexpr const char* model_bytes_message = "vorn: the bytes are not a noise model of this format";

}  // namespace vorn::internal
