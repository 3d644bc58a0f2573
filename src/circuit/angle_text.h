#pragma once

#include <string>

namespace vorn::internal {

// How an angle is written: the symbol for pi and the separator before it in "3*pi/4" or "3π/4",
// and the significant digits of the decimal fallback.
struct AngleStyle {
    const char* pi;
    const char* times;
    int digits;
};

inline constexpr AngleStyle qasm_angle_style{"pi", "*", 15};
inline constexpr AngleStyle diagram_angle_style{"\xCF\x80", "", 6};  // π

// Zero below 1e-12; otherwise the first denominator 1..12 that makes the angle a non-zero integer
// multiple of pi within 1e-9; otherwise the general format with style.digits significant digits.
std::string angle_text(double radians, const AngleStyle& style);

}  // namespace vorn::internal
