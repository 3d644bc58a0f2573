#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "program/program.h"

// A Clifford program compiled for Pauli frames: what a frame needs of each step, with the
// reference shot's outcomes folded in. Gates become the few updates a Pauli frame sees (a Pauli
// gate changes only the sign of the state, which the reference carries, so it leaves no step);
// consecutive Pauli channels of equal weights become one run, so a batch samples their hits in one
// sweep; a condition over Pauli gates becomes one step holding their product.
namespace vorn::internal {

struct FrameStep {
    enum class Op : std::uint8_t {
        h,          // swap the X and Z bits of a
        s,          // Z ^= X on a (s and sdg alike: they differ by a Z, which a frame does not see)
        cx,         // X_b ^= X_a, Z_a ^= Z_b
        cz,         // Z_a ^= X_b, Z_b ^= X_a
        swap,       // exchange qubits a and b
        randomize,  // Z_a ^= a fair coin per shot
        measure,    // clbit = reference ^ X_a, then randomize when `randomize_z`
        reset,      // X_a = 0, Z_a = a fair coin when `randomize_z`, else 0
        noise,      // Pauli hits of noise_runs[index]
        readout,    // readouts[index] on clbit
        condition,  // conditions[index]
    };
    Op op = Op::h;
    bool randomize_z = false;
    std::uint8_t reference = 0;  // measure: the reference outcome; condition: whether it held there
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    std::uint32_t clbit = 0;
    std::uint32_t index = 0;
};

inline constexpr std::size_t max_noise_arity = 2;

// Consecutive Pauli channels of one arity and equal weights: hits are drawn over sites x shots.
struct NoiseRun {
    std::size_t arity = 1;
    std::vector<std::array<std::uint32_t, max_noise_arity>> sites;  // the qubits of each channel
    // Cumulative weights of the Pauli strings, indexed as Channel::pauli_probabilities (digit j in
    // base 4 is the Pauli on the site's qubit j: 1 X, 2 Y, 3 Z); weights[0] is the identity's.
    std::vector<double> weights;
};

struct ReadoutFlip {
    double flip_zero = 0.0;  // p(1|0)
    double flip_one = 0.0;   // p(0|1)
};

// The operation runs when register[bits[i]] == bit i of value for every i; it is the Pauli string
// with X on x_qubits and Z on z_qubits (a qubit in both: Y).
struct FrameCondition {
    std::vector<std::uint32_t> bits;
    std::uint64_t value = 0;
    std::vector<std::uint32_t> x_qubits;
    std::vector<std::uint32_t> z_qubits;
};

struct FrameProgram {
    std::size_t n_qubits = 0;
    std::size_t n_clbits = 0;
    std::vector<FrameStep> steps;
    std::vector<NoiseRun> noise_runs;
    std::vector<ReadoutFlip> readouts;
    std::vector<FrameCondition> conditions;
};

// Compiles a program that frames accept (Clifford gates, by kind or by angle as its traits say;
// Pauli channels; readout errors; conditions over Pauli gates), refusing anything else with
// std::invalid_argument. When the program does not mean its measurements where they stand
// (Traits::shot_by_shot), they are read at the end, in circuit order, as the whole-circuit tableau
// reads them.
FrameProgram compile_frames(Program&& program);

}  // namespace vorn::internal
