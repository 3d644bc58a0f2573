#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "program/program.h"
#include "vorn/statevector.h"

// The plain strategy of the trajectory back end (see trajectory_backend.cc): a circuit without
// noise whose measurements act mid-circuit. The prefix runs once; every shot goes on from a compact
// state holding only the qubits that can still differ from a classical value (trajectory_shot.h).
namespace vorn::internal {

class PlainTrajectories {
public:
    // From a checked program whose gates carry their matrices.
    PlainTrajectories(Program&& program, Precision precision);
    PlainTrajectories(PlainTrajectories&&) noexcept;
    ~PlainTrajectories();

    std::size_t n_clbits() const;
    // One shot on an engine seeded from one output of `engine`.
    std::vector<int> sample(std::mt19937& engine) const;
    // One row of n_clbits() per shot; shot k runs on an engine seeded from the k-th output of `engine`.
    std::vector<std::uint8_t> sample_many(std::mt19937& engine, std::size_t shots) const;

private:
    class Shots;
    std::unique_ptr<Shots> shots_;
};

}  // namespace vorn::internal
