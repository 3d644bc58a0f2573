#include "circuit/angle_text.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace vorn::internal {

std::string angle_text(double radians, const AngleStyle& style) {
    if (std::fabs(radians) < 1e-12) return "0";
    const double pi = 3.141592653589793;
    const double ratio = radians / pi;
    for (long denominator = 1; denominator <= 12; ++denominator) {
        const double m = static_cast<double>(denominator) * ratio;
        // Beyond the range of long (and for NaN) no integer can be taken; such angles are written
        // as decimals.
        if (!(std::fabs(m) < 9.0e18)) continue;
        const long k = std::lround(m);
        if (k == 0 || !(std::fabs(m - static_cast<double>(k)) < 1e-9)) continue;
        std::string text = k < 0 ? "-" : "";
        // Piece by piece rather than by concatenating temporaries, on which GCC 12 reports a
        // false -Wrestrict.
        if (std::labs(k) != 1) {
            text += std::to_string(std::labs(k));
            text += style.times;
        }
        text += style.pi;
        if (denominator != 1) {
            text += '/';
            text += std::to_string(denominator);
        }
        return text;
    }
    std::ostringstream out;
    out.precision(style.digits);
    out << radians;
    return out.str();
}

}  // namespace vorn::internal
