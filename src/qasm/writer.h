#pragma once

#include <string>

namespace vorn::internal {

// One angle as OpenQASM text: "0", a multiple of pi such as "-3*pi/4", or 15 significant digits.
std::string format_angle(double radians);

// The language has no channel: both writers refuse noise records with these texts.
inline constexpr const char* noise_statement_message =
    "qasm: a noise channel has no OpenQASM statement; write the circuit without its noise";
inline constexpr const char* readout_statement_message =
    "qasm: a readout error has no OpenQASM statement; write the circuit without its noise";

}  // namespace vorn::internal
