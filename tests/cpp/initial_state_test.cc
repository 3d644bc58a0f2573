/*
 * Checks three things about running a circuit from a given initial state. Feeding one run's output
 * into the next must equal running both circuits appended as one. Starting from the zero state
 * must equal the ordinary run bit for bit. An initial state whose amplitude count is not 2^n must
 * be refused with std::invalid_argument and an exact message.
 */
#include <gtest/gtest.h>

#include <complex>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "vorn/simulation.h"

namespace {

using vorn::Circuit;
using vorn::State;

// Compares raw bytes, so equal means bitwise identical, including the sign of zero. The size check
// comes first, so memcmp never reads past the shorter vector.
bool same_bits(const State& a, const State& b) {
    return a.amplitudes.size() == b.amplitudes.size() &&
           std::memcmp(a.amplitudes.data(), b.amplitudes.data(),
                       a.amplitudes.size() * sizeof(a.amplitudes[0])) == 0;
}

TEST(RunFromState, ChainingTwoCircuitsMatchesThemAsBlocks) {
    Circuit first(3), second(3);
    first.h(0);
    first.cry(0, 2, 0.4);
    first.t(1);
    second.cu(2, 1, 0.3, 0.2, 0.1);
    second.rz(1, 0.7);
    second.ccx(0, 1, 2);
    Circuit whole(3);
    whole.append(first, {0, 1, 2}, "");
    whole.append(second, {0, 1, 2}, "");
    // The outputs must match exactly, not just within tolerance, so chaining runs must add no
    // rounding that the appended circuit would not have.
    EXPECT_TRUE(same_bits(vorn::run(second, vorn::run(first)), vorn::run(whole)));
}

TEST(RunFromState, ZeroStateGivesTheOrdinaryRun) {
    Circuit c(2);
    c.h(0);
    c.cx(0, 1);
    c.rx(1, 0.25);
    EXPECT_TRUE(same_bits(vorn::run(c, vorn::zero_state(2)), vorn::run(c)));
}

TEST(RunFromState, StateOfAnotherSizeIsRefused) {
    const struct {
        std::size_t n_qubits;
        std::size_t amplitudes;
        const char* message;
    } cases[] = {
        {2, 8, "run: a 2-qubit circuit needs an initial state of 4 amplitudes, got 8"},
        {0, 2, "run: a 0-qubit circuit needs an initial state of 1 amplitudes, got 2"},
        {3, 0, "run: a 3-qubit circuit needs an initial state of 8 amplitudes, got 0"},
        {64, 1, "run: a 64-qubit circuit needs an initial state of 2^64 amplitudes, got 1"},
    };
    for (const auto& c : cases) {
        State initial;
        initial.amplitudes.assign(c.amplitudes, {1.0, 0.0});
        try {
            vorn::run(Circuit(c.n_qubits), initial);
            // Reached only if run accepted the mismatched state.
            ADD_FAILURE() << c.message;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

}  // namespace
