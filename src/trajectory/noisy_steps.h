#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "program/instruction.h"
#include "vorn/statevector.h"

// The steps of a noisy circuit's shots on a full state vector (see noisy_trajectories.cc): gates
// through the state vector's kernels and measurements through its collapse, inline on the shot's
// thread. A shot's result depends on its engine alone, and the same step applied to the same
// amplitudes gives the same bits wherever it runs.
namespace vorn::internal {

using Amplitude = std::complex<double>;

// A gate step through the state vector's kernels, inline on the calling thread.
void apply_gate_step(State& state, const Instruction& step);

// Runs steps [first, last) of one shot (a shot's steps, see shot_steps.h, their gates with
// matrices) on `a`, drawing from `engine` as each step needs (a measurement, a reset, a channel and
// a readout error each take one unit draw), and writes the register to `row`.
void run_steps(const std::vector<Instruction>& steps, std::size_t first, std::size_t last, State& state,
               std::mt19937& engine, std::uint8_t* row);

// The final measurements of a shot drawn from one table instead of collapsing the state once per
// measurement: for measured qubits q_0 .. q_{m-1} (in the order they are first measured), level k
// holds the probabilities of every outcome of the first k measurements, so the conditional
// probability that measurement k reads 1, given the ones before, is a ratio of two entries. The
// draws are those of measuring one qubit after another, one unit draw per measurement.
class TerminalTable {
public:
    // The table of the state for the measured `qubits`; a table built again keeps its storage.
    void build(const std::vector<std::size_t>& qubits, const State& state) {
        qubits_ = qubits;
        build(state);
    }

    // Walks steps [first, end) (measurements and readout errors only), drawing from `engine`.
    void read(const std::vector<Instruction>& steps, std::size_t first, std::mt19937& engine,
              std::uint8_t* row) const;

private:
    void build(const State& state);
    template <class T>
    void build(const std::complex<T>* a, std::size_t size);

    std::vector<std::size_t> qubits_;
    std::vector<std::size_t> position_;  // per circuit qubit, its place among qubits_
    std::vector<std::vector<double>> levels_;
};

}  // namespace vorn::internal
