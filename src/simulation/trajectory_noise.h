#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <random>

#include "program/instruction.h"

// The noise steps of one shot (see run_trajectory).
namespace vorn::internal {

// The Pauli string a Pauli channel step draws from one unit draw (two engine outputs): index as in
// Channel::pauli_probabilities (digit j in base 4 is the Pauli on the step's qubit j, 0 = I).
std::size_t draw_pauli(const Instruction& step, std::mt19937& engine);

// Applies Pauli string `index` (as draw_pauli returns it); the step's qubit j is bit positions[j]
// of the amplitude index.
void apply_pauli_string(std::complex<double>* a, std::size_t size, const Instruction& step,
                        const std::size_t* positions, std::size_t index);
void apply_pauli_string(std::complex<float>* a, std::size_t size, const Instruction& step,
                        const std::size_t* positions, std::size_t index);

// One branch of the channel, drawn from one unit draw (two engine outputs): a Pauli channel applies
// the drawn Pauli string (no renormalisation: it is unitary); any other channel picks Kraus matrix
// K_i with probability ||K_i psi||^2, applies it and renormalises. The step's qubit j is bit
// positions[j] of the amplitude index. On single-precision amplitudes, each product is formed in
// double from the amplitudes widened (so the branch weights keep double accuracy) and rounded once
// when it is written back.
void apply_channel(std::complex<double>* a, std::size_t size, const Instruction& step,
                   const std::size_t* positions, std::mt19937& engine);
void apply_channel(std::complex<float>* a, std::size_t size, const Instruction& step,
                   const std::size_t* positions, std::mt19937& engine);

// Flips row[step.clbit] with p(1|0) or p(0|1) for the value it holds, from one unit draw.
void apply_readout(std::uint8_t* row, const Instruction& step, std::mt19937& engine);

}  // namespace vorn::internal
