#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "stabilizer/row_tableau.h"

// Every shot of a whole-circuit tableau measures the same qubits in the same order, and only the
// rows' signs depend on the outcomes drawn: which measurements are random, and which stabilizers a
// determined one multiplies, is the same in every shot. Each outcome is therefore a fixed affine
// function (over bits) of the shot's random outcomes. One pass over a copy of the tableau finds
// these functions; a shot is then its random bits and one parity per measurement, instead of a
// copy of the tableau and a measurement of every qubit on it (quadratic in the qubit count each).
// The random bits are the ones measuring would draw, the lowest bit of one engine output per random
// outcome in the same order, so the shots are the same to the last bit.
namespace vorn::internal {

class MeasurementForms {
public:
    // The forms of the measurements (qubit, classical bit) in this order, on the tableau's state.
    MeasurementForms(const RowTableau& tableau,
                     const std::vector<std::pair<std::size_t, std::size_t>>& pairs);

    // Words of the scratch a shot needs.
    std::size_t words() const { return words_; }

    // One shot: bits[clbit] for every pair; `random` holds words() words of scratch.
    template <class Bit>
    void shot(std::mt19937& engine, Bit* bits, std::uint64_t* random) const {
        for (std::size_t w = 0; w < words_; ++w) random[w] = 0;
        for (std::size_t j = 0; j < random_count_; ++j)
            random[j / 64] |= static_cast<std::uint64_t>(engine() & 1u) << (j % 64);
        for (std::size_t k = 0; k < clbits_.size(); ++k) {
            const std::size_t f = form_of_pair_[k];
            const std::uint64_t* mask = masks_.data() + f * words_;
            std::uint64_t parity = constants_[f];
            for (std::size_t w = 0; w < words_; ++w) parity ^= mask[w] & random[w];
            bits[clbits_[k]] = static_cast<Bit>(std::popcount(parity) & 1);
        }
    }

private:
    std::size_t random_count_ = 0;           // random outcomes per shot
    std::size_t words_ = 0;                  // words of a mask: one bit per random outcome
    std::vector<std::size_t> clbits_;        // per pair
    std::vector<std::size_t> form_of_pair_;  // per pair
    std::vector<std::uint64_t> constants_;   // per form: the outcome when every random bit is 0
    std::vector<std::uint64_t> masks_;       // per form: the random outcomes it flips with
};

}  // namespace vorn::internal
