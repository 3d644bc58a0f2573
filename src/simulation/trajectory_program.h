#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vorn/circuit.h"

// A circuit lowered for shot-by-shot simulation: the leading records that no measurement, reset or
// condition precedes (the prefix, run once), then a flat list of steps that every shot walks.
// Blocks and conditioned operations are inlined with their qubit maps; a condition is one step
// that, when false, skips the steps of its operation.
namespace vorn::internal {

struct TrajectoryStep {
    enum class Op : std::uint8_t { gate, measure, reset, condition, channel, readout };
    Op op = Op::gate;
    // gate: its kind, for back ends that dispatch on kinds rather than matrices.
    GateKind kind = GateKind::id;
    // gate: its qubits (first listed = least significant bit of a matrix row) and its dense
    // 2^k x 2^k matrix, row-major. measure, reset: qubits[0].
    std::size_t n_qubits = 0;
    std::array<std::size_t, 5> qubits{};
    std::vector<std::complex<double>> matrix;
    // gate: true when each row of the matrix has one nonzero entry (x, cx, swap, z, cz, s, t, ...),
    // in column source[row]; such a gate moves and scales amplitudes without summing any.
    bool monomial = false;
    std::array<std::uint8_t, 32> source{};
    // measure: the classical bit written.
    std::size_t clbit = 0;
    // condition: the bits read (bit i of `value` is compared with register[bits[i]]) and the
    // number of following steps that belong to the conditioned operation.
    std::vector<std::size_t> bits;
    std::uint64_t value = 0;
    std::size_t skip = 0;
    // channel: `weights` holds the cumulative probabilities of the Pauli strings (index as in
    // Channel::pauli_probabilities) for a Pauli channel; otherwise it is empty and `matrix` holds
    // the Kraus matrices one after another (`branches` of them). readout: the bit is `clbit`,
    // weights = [p1_given0, p0_given1].
    std::vector<double> weights;
    std::size_t branches = 0;
};

// Whether a condition step holds on a shot's register: bit i of `value` equals row[bits[i]] for
// every i.
inline bool condition_holds(const TrajectoryStep& step, const std::uint8_t* row) {
    std::uint64_t held = 0;
    for (std::size_t i = 0; i < step.bits.size(); ++i) held |= std::uint64_t{row[step.bits[i]]} << i;
    return held == step.value;
}

struct TrajectoryProgram {
    std::size_t n_qubits = 0;
    std::size_t n_clbits = 0;
    Circuit prefix{0};
    std::vector<TrajectoryStep> steps;
};

// Refuses malformed records (short qubit or angle lists, unsound blocks) with std::invalid_argument.
// With measure_early_steps, measurements and resets move as early as their qubits allow (the prefix
// then ends at the last record on the first measured qubit, and measure_early reorders the steps):
// the same distribution, drawn in another order, for back ends whose cost falls as qubits leave.
TrajectoryProgram lower_for_trajectories(const Circuit& circuit, bool measure_early_steps = false);

// True when a reset, a conditioned operation or a noise record (a channel or a readout error)
// occurs anywhere in the circuit (blocks included).
bool has_dynamic_records(const Circuit& circuit);

// True when measuring where a measurement stands can differ from reading every measurement at the
// end: the circuit resets or conditions, or a gate, reset or block acts on a qubit after one of the
// circuit's own measurements of it. A later measurement of the same qubit alone does not count (it
// reads the value the first one left).
bool needs_shot_by_shot(const Circuit& circuit);

}  // namespace vorn::internal
