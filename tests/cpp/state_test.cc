#include <gtest/gtest.h>

#include <stdexcept>

#include "statevector_test_support.h"
#include "vorn/statevector.h"

namespace vorn {

using namespace statevector_testing;

TEST(ZeroState, HoldsOneAtIndexZero) {
    EXPECT_EQ(zero_state(0).amplitudes, Amps{1.0});
    const State three = zero_state(3);
    ASSERT_EQ(three.amplitudes.size(), 8u);
    EXPECT_EQ(three.amplitudes[0], Amp(1.0, 0.0));
    for (std::size_t i = 1; i < 8; ++i) EXPECT_EQ(three.amplitudes[i], Amp(0.0, 0.0));
}

TEST(ZeroState, RefusesCountsTooLargeBeforeAllocating) {
    // 59..63 exceed the vector's limit; 64 and above cannot be shifted. None may wrap to a small
    // state or try (and fail) to allocate.
    for (std::size_t n : {59u, 60u, 63u, 64u, 65u, 128u, 1000u}) {
        EXPECT_THROW(zero_state(n), std::length_error) << n;
    }
}

}  // namespace vorn
