#pragma once

#include <random>

#include "vorn/simulation.h"

namespace vorn::internal {

// The calling thread's default engines, each made on the heap and seeded once from std::random_device
// on the thread's first use (std::bad_alloc if it cannot be made), and freed when the thread ends.
// They are kept apart so that sampling circuits does not shift the sequence that
// `measure` draws from, and vice versa.
// (default_sample_engine is declared with the public interface, for the language binding.)
std::mt19937& default_measure_engine();

// r uniform in [0, 1) from two engine outputs, exactly as uniform_real_distribution<double> draws
// it over a 32-bit engine: the first output is the low word, the second the high word, and a sum
// that rounds up to 1.0 becomes the largest double below 1. Every Born-rule draw goes through here,
// so a single shot and a table of shots read the same r from the same engine outputs.
inline double unit_draw(std::mt19937& engine) {
    const double x1 = static_cast<double>(engine());
    const double x2 = static_cast<double>(engine());
    const double r = (x2 * 4294967296.0 + x1) * 0x1p-64;
    return r >= 1.0 ? 0.9999999999999999 : r;
}

}  // namespace vorn::internal
