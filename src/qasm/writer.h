#pragma once

#include <string>

namespace vorn::internal {

// One angle as OpenQASM text: "0", a multiple of pi such as "-3*pi/4", or 15 significant digits.
std::string format_angle(double radians);

}  // namespace vorn::internal
