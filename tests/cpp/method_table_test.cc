/*
 * Checks the table of simulation methods and the rules that pick and refuse its rows. One test
 * runs all 32 combinations of five traits through Auto. It checks that exactly one row claims each
 * combination, and that the chosen row neither refuses nor lacks a factory. Other tests check the
 * fixed order of method texts and the fallbacks for a value with no row. The last walks the
 * stabilizer row through its refusal messages by clearing one trait at a time.
 */
#include "simulation/method_table.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "program/program.h"
#include "vorn/simulation.h"

namespace vorn {
namespace {

using internal::MethodRow;
using internal::Traits;

// Auto must pick one row whatever the traits: the rows' rules split every case between them.
TEST(MethodTable, AutoPicksExactlyOneRowForEveryTraits) {
    // Bits 0 to 4 of the counter each drive one flag, so the 32 values cover every combination;
    // clifford_any_channel is not varied and keeps its default.
    for (int bits = 0; bits < 32; ++bits) {
        Traits traits;
        traits.dynamic = bits & 1;
        traits.reuses_measured = bits & 2;
        traits.measurements_collapse = bits & 4;
        traits.clifford = bits & 8;
        traits.clifford_for_shots = bits & 16;
        int picked = 0;
        for (const MethodRow& row : internal::method_rows()) picked += row.picked_by_auto(traits) ? 1 : 0;
        EXPECT_EQ(picked, 1) << bits;
        const MethodRow& chosen = internal::auto_row(traits);
        EXPECT_EQ(chosen.refusal(traits), nullptr) << bits;  // Auto never picks a method that refuses
        EXPECT_NE(chosen.make, nullptr) << bits;
    }
}

TEST(MethodTable, TextsAndNames) {
    const std::vector<MethodName> names = method_names();
    std::vector<std::string> texts;
    for (const MethodName& name : names) texts.emplace_back(name.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"auto", "statevector", "stabilizer", "trajectory",
                                               "density_matrix"}));
    for (const MethodName& name : names) {
        EXPECT_EQ(method_text(name.method), name.text);
        // Only Auto, StateVector and Stabilizer are marked as taken by every call.
        EXPECT_EQ(name.in_every_call, name.method == Method::Auto || name.method == Method::StateVector ||
                                          name.method == Method::Stabilizer);
    }
    // A Method value of 3 has no row: method_text falls back to "auto" and method_row gives null.
    EXPECT_EQ(method_text(static_cast<Method>(3)), "auto");
    EXPECT_EQ(internal::method_row(static_cast<Method>(3)), nullptr);
    EXPECT_EQ(std::string(internal::simulation_name(Method::StateVector)), "state vector");
    EXPECT_EQ(std::string(internal::simulation_name(Method::DensityMatrix)), "density matrix");
}

// The tableau's refusal names what it could not take: the gates, or (when any channel would do)
// the channels.
TEST(MethodTable, StabilizerRefusals) {
    const MethodRow& stabilizer = *internal::method_row(Method::Stabilizer);
    Traits traits;
    EXPECT_EQ(stabilizer.refusal(traits), nullptr);
    traits.clifford = false;
    EXPECT_STREQ(stabilizer.refusal(traits),
                 "stabilizer backend requires a Clifford circuit (it contains a non-Clifford gate); use "
                 "Method::Auto or Method::StateVector");
    // With dynamic set, the missing clifford flag alone no longer draws a refusal; the shot-level
    // flags decide instead.
    traits.dynamic = true;
    EXPECT_EQ(stabilizer.refusal(traits), nullptr);
    // Clearing clifford_for_shots while some channel would still do blames the noise and points to
    // Trajectory.
    traits.clifford_for_shots = false;
    EXPECT_STREQ(
        stabilizer.refusal(traits),
        "stabilizer backend requires Pauli noise (depolarizing, bit flip, phase flip or Pauli channels); "
        "use Method::Auto or Method::Trajectory");
    // Once no channel would do either, the message blames the gates again and points to
    // StateVector.
    traits.clifford_any_channel = false;
    EXPECT_STREQ(stabilizer.refusal(traits),
                 "stabilizer backend requires a Clifford circuit (it contains a non-Clifford gate); use "
                 "Method::Auto or Method::StateVector");
}

}  // namespace
}  // namespace vorn
