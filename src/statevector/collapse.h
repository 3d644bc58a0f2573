#pragma once

#include <cstddef>

#include "vorn/statevector.h"

// Measuring one qubit of a state vector and keeping the branch it read: the one collapse that every
// back end holding amplitudes uses (the trajectory shots, compact or whole, and the noisy shots).
// The caller draws the unit number, so that each back end keeps its own engine and draw order; the
// arithmetic here (the probability summed in ascending index order, each kept amplitude times one
// scale 1/sqrt(P)) is part of what makes a shot's outcome depend on its seed alone.
namespace vorn::internal {

// What becomes of the measured qubit's bit after the collapse.
enum class Collapse {
    keep,     // the bit stays, holding the outcome (the other half of the amplitudes is zeroed)
    to_zero,  // the bit stays, holding 0: the kept half moves onto the 0 half (a reset)
    drop,     // the bit leaves the state: the kept half becomes the whole, half as many amplitudes
};

// The probability that `qubit` reads 1: the sum of |a_i|^2 over the indices with its bit set, in
// ascending order.
double probability_of_one(const State& state, std::size_t qubit);

// Reads 1 when r < P(1), else 0, keeps the matching half renormalised (a half of probability 0 is
// kept as zeros) and returns the outcome. r is a unit draw from the caller's engine.
int measure_and_collapse(State& state, std::size_t qubit, double r, Collapse how);

}  // namespace vorn::internal
