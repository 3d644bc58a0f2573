#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "program/instruction.h"

// The steps of a noisy circuit's shots on a full state vector (see noisy_backend.cc). Sequential
// loops in ascending index order: a shot's result depends on its engine alone, and the same step
// applied to the same amplitudes gives the same bits wherever it runs.
namespace vorn::internal {

using Amplitude = std::complex<double>;

// How a gate step is applied, worked out once per program.
struct GateKernel {
    // Two-qubit gates whose matrix has one non-zero entry per row (cx, cz, swap, cp, ...): row r
    // takes factor[r] * column source[r]; `unit` when every factor is exactly 1 (a permutation).
    bool monomial = false;
    bool unit = false;
    std::uint8_t source[4] = {0, 1, 2, 3};
    Amplitude factor[4];
};

GateKernel gate_kernel(const Instruction& step);

void apply_gate_step(Amplitude* a, std::size_t size, const Instruction& step, const GateKernel& kernel);

// Runs steps [first, last) of one shot (a shot's steps, see shot_steps.h, their gates with
// matrices) on `a`, drawing from `engine` as each step needs (a measurement, a reset, a channel and
// a readout error each take one unit draw), and writes the register to `row`.
void run_steps(const std::vector<Instruction>& steps, const std::vector<GateKernel>& kernels,
               std::size_t first, std::size_t last, Amplitude* a, std::size_t size, std::mt19937& engine,
               std::uint8_t* row);

// The final measurements of a shot drawn from one table instead of collapsing the state once per
// measurement: for measured qubits q_0 .. q_{m-1} (in the order they are first measured), level k
// holds the probabilities of every outcome of the first k measurements, so the conditional
// probability that measurement k reads 1, given the ones before, is a ratio of two entries. The
// draws are those of measuring one qubit after another, one unit draw per measurement.
class TerminalTable {
public:
    // The table of the state `a`; a table built again keeps its storage.
    void build(const std::vector<std::size_t>& qubits, const Amplitude* a, std::size_t size);

    // Walks steps [first, end) (measurements and readout errors only), drawing from `engine`.
    void read(const std::vector<Instruction>& steps, std::size_t first, std::mt19937& engine,
              std::uint8_t* row) const;

private:
    std::vector<std::size_t> qubits_;
    std::vector<std::size_t> position_;  // per circuit qubit, its place among qubits_
    std::vector<std::vector<double>> levels_;
};

}  // namespace vorn::internal
