#pragma once

#include <random>

namespace vorn::internal {

// The calling thread's default engines, each seeded once from std::random_device on the thread's
// first use. They are kept apart so that sampling circuits does not shift the sequence that
// `measure` draws from, and vice versa.
std::mt19937& default_measure_engine();
std::mt19937& default_sample_engine();

}  // namespace vorn::internal
