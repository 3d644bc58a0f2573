#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "program/program.h"
#include "vorn/statevector.h"

// The noisy strategy of the trajectory back end (see trajectory_backend.cc): every shot on a whole
// state vector, sharing the noiseless work before its first drawn error and drawing its final
// measurements from one table (noisy_trajectories.cc says how).
namespace vorn::internal {

class NoisyTrajectories {
public:
    // From a checked program whose gates carry their matrices.
    NoisyTrajectories(Program&& program, Precision precision);
    NoisyTrajectories(NoisyTrajectories&&) noexcept;
    ~NoisyTrajectories();

    std::size_t n_clbits() const;
    // One row of n_clbits() per shot; shot k runs on an engine seeded from the k-th output of `engine`.
    std::vector<std::uint8_t> sample_many(std::mt19937& engine, std::size_t shots) const;

private:
    class Shots;
    std::unique_ptr<Shots> shots_;
};

}  // namespace vorn::internal
