#include <complex>
#include <cstddef>
#include <sstream>
#include <string>

#include "vorn/statevector.h"

namespace vorn {
namespace {

// Enough bits to write every index below `count`; none for a single amplitude. A count that is not
// a power of two still gets the bits of the next one.
std::size_t label_bits(std::size_t count) {
    std::size_t bits = 0;
    while (bits < 64 && (std::size_t{1} << bits) < count) ++bits;
    return bits;
}

// The stream keeps its default settings: 6 significant digits in the general format. The zero
// tests use ==, so a negative zero counts as zero and a NaN never does.
void write_amplitude(std::ostringstream& out, std::complex<double> amplitude) {
    const double re = amplitude.real();
    const double im = amplitude.imag();
    if (im == 0.0) {
        out << re;
    } else if (re == 0.0) {
        out << im << 'i';
    } else if (im < 0.0) {
        out << re << " - " << -im << 'i';
    } else {
        out << re << " + " << im << 'i';
    }
}

}  // namespace

std::string State::print() const {
    const std::size_t count = size();
    const std::size_t bits = label_bits(count);
    std::ostringstream out;
    for (std::size_t i = 0; i < count; ++i) {
        out << '|';
        for (std::size_t p = 0; p < bits; ++p) out << (((i >> (bits - 1 - p)) & 1) != 0 ? '1' : '0');
        out << "\u27E9: ";  // ⟩
        write_amplitude(out, amplitude(i));
        out << '\n';
    }
    return out.str();
}

}  // namespace vorn
