#include <gtest/gtest.h>

#include "vorn/circuit.h"

TEST(Placeholder, Builds) {
    vorn::Circuit c(2);
    c.h(0);
    EXPECT_EQ(c.dag().nodes.size(), 1u);
}
