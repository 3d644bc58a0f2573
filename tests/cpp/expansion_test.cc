#include "circuit/expansion.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_support.h"
#include "vorn/circuit.h"
#include "vorn/noise.h"
#include "vorn/qasm.h"
#include "vorn/simulation.h"
#include "vorn/statevector.h"

// Blocks that share their sub-circuits: the walks that only ask about a circuit visit each distinct
// sub-circuit once; the walks that produce its expansion count it first and refuse past the bound.
namespace vorn {
namespace {

using test_support::expect_error;

// `levels` levels over `bottom`, each placing the level below twice (the second time with its
// qubits swapped). Each placement is a copy of the level below that shares its sub-circuits: four
// stored records a level when `bottom` holds two.
Circuit doubling(Circuit bottom, int levels) {
    for (int i = 0; i < levels; ++i) {
        Circuit next(2);
        next.append(bottom, {0, 1}, "");
        next.append(bottom, {1, 0}, "");
        bottom = next;
    }
    return bottom;
}

Circuit bell() {
    Circuit c(2);
    c.h(0);
    c.cx(0, 1);
    return c;
}

// Levels of conditioned operations, each holding two of the level below: every copy of an
// operation shares the sub-circuits of its records.
Circuit conditioned_doubling(int levels) {
    Circuit level(1);
    level.x(0);
    for (int i = 0; i < levels; ++i) {
        Circuit next(1);
        next.conditioned({0}, 1, level, {0});
        next.conditioned({0}, 1, level, {0});
        level = next;
    }
    return level;
}

constexpr std::size_t most = std::numeric_limits<std::size_t>::max();

TEST(RecordCounts, CountEachSubCircuitOnceAndEveryPlacement) {
    Circuit flat = bell();
    flat.measure_all();
    Circuit once(2);
    once.append(bell(), {0, 1}, "b");
    once.x(1);
    const struct {
        const char* name;
        Circuit circuit;
        std::size_t stored, expanded;
    } cases[] = {
        {"flat", flat, 4, 4},
        {"one block", once, 4, 4},
        // E(k) = 2 + 2 E(k - 1), E(0) = 2.
        {"forty levels", doubling(bell(), 40), 162, (std::size_t{1} << 42) - 2},
        {"past 2^64", doubling(bell(), 70), 282, most},
        // S = 4 per level; E(k) = 2 + 2 E(k - 1), E(0) = 1.
        {"conditioned", conditioned_doubling(40), 160, (std::size_t{1} << 41) + (std::size_t{1} << 40) - 2},
    };
    for (const auto& c : cases) {
        const internal::RecordCounts counts = internal::record_counts(c.circuit);
        EXPECT_EQ(counts.stored, c.stored) << c.name;
        EXPECT_EQ(counts.expanded, c.expanded) << c.name;
    }
}

TEST(RecordCounts, BoundIsOnWhatBlocksAdd) {
    // 2^26 - 2 records below one block; one record beside it reaches the bound, two pass it.
    Circuit at(2);
    at.append(doubling(bell(), 24), {0, 1}, "");
    at.x(0);
    EXPECT_EQ(internal::record_counts(at).expanded, max_expanded_records);
    EXPECT_NO_THROW(internal::require_expandable(at, "vorn: "));
    at.x(1);
    expect_error<std::invalid_argument>(
        [&] { internal::require_expandable(at, "vorn: "); },
        "vorn: the circuit's 101 stored records expand to 67108865 records, past the bound of 67108864");
    EXPECT_FALSE(internal::expansion_refused(max_expanded_records, max_expanded_records));
    // A circuit is never refused for what it stores itself.
    EXPECT_FALSE(internal::expansion_refused(max_expanded_records + 5, max_expanded_records + 5));
}

TEST(SharedBlocks, AskingWalksVisitEachSubCircuitOnce) {
    // 2^60 records expanded: only a walk over what is stored answers.
    Circuit measured(2);
    measured.h(0);
    measured.measure(0, 0);
    Circuit not_clifford(2);
    not_clifford.t(0);
    not_clifford.cx(0, 1);
    EXPECT_TRUE(is_clifford(doubling(bell(), 60)));
    EXPECT_EQ(chosen_method(doubling(bell(), 60)), Method::Stabilizer);
    EXPECT_FALSE(is_clifford(doubling(not_clifford, 60)));
    EXPECT_EQ(chosen_method(doubling(not_clifford, 60)), Method::StateVector);
    EXPECT_FALSE(is_clifford(conditioned_doubling(60)));
    // One definition per level in either dialect.
    for (const QasmDialect dialect : {QasmDialect::Vorn, QasmDialect::Standard}) {
        const std::string text = to_qasm(doubling(bell(), 60), dialect);
        EXPECT_NE(text.find("gate circ_60 q0,q1 {\n  circ_59 q0,q1;\n  circ_59 q1,q0;\n}\n"),
                  std::string::npos)
            << text;
    }
    EXPECT_NE(to_qasm(doubling(measured, 60)).find("gate circ q0,q1 {\n  h q0;\n  measure q0 -> c[0];\n}\n"),
              std::string::npos);
}

TEST(SharedBlocks, ExpandingWalksRefuseBeforeWorking) {
    const Circuit deep = doubling(bell(), 40);
    const std::string records =
        "vorn: the circuit's 162 stored records expand to 4398046511102 records, past the bound of 67108864";
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"run", [&] { run(deep); }},
        {"simulate", [&] { simulate(deep, Method::Stabilizer); }},
        {"trajectory", [&] { simulate(deep, Method::Trajectory); }},
        {"sample", [&] { sample(deep, Method::Auto); }},
        {"expval", [&] { expval(deep, "ZZ", Method::Auto); }},
        {"probes", [&] { run_with_probes(deep); }},
        {"stepper", [&] { Stepper stepper(deep); }},
        {"run from a state", [&] { run(deep, zero_state(2)); }},
        {"with_noise", [&] { with_noise(deep, NoiseModel{}); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        expect_error<std::invalid_argument>(call, records);
    }
    // Measuring blocks have no standard definition and are written in place: 2^41 statements.
    Circuit measured(2);
    measured.h(0);
    measured.measure(0, 0);
    expect_error<std::invalid_argument>([&] { to_qasm(doubling(measured, 40), QasmDialect::Standard); },
                                        "qasm: the circuit's 162 stored records expand to 2199023255552 "
                                        "statements, past the bound of 67108864");
    // Conditioned operations are written in place in either dialect.
    expect_error<std::invalid_argument>([&] { to_qasm(conditioned_doubling(40)); },
                                        "qasm: the circuit's 160 stored records expand to 1099511627776 "
                                        "statements, past the bound of 67108864");
}

}  // namespace
}  // namespace vorn
