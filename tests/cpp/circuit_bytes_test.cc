#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_support.h"
#include "vorn/circuit.h"

namespace {

using vorn::Circuit;
using vorn::Gate;
using vorn::GateKind;

// Everything a circuit holds, recursively, with angles in hexadecimal so that the last bit counts.
std::string describe(const Circuit& c) {
    std::ostringstream out;
    out << std::hexfloat << "qubits " << c.n_qubits() << " clbits " << c.n_clbits() << " name '" << c.name()
        << "' collapse " << c.measurements_collapse() << " {\n";
    for (const vorn::DagNode& node : c.dag().nodes) {
        const Gate& g = node.gate;
        out << static_cast<std::uint32_t>(g.kind) << " [";
        for (std::size_t q : g.qubits) out << ' ' << q;
        out << " ] [";
        for (double p : g.params) out << ' ' << p;
        out << " ] '" << g.label << "' " << g.clbit << " preds " << node.preds.size();
        if (g.sub) out << " sub " << describe(*g.sub);
        out << '\n';
    }
    return out.str() + "}";
}

using vorn::test_support::record;

Circuit round_trip(const Circuit& c) { return vorn::circuit_from_bytes(vorn::circuit_to_bytes(c)); }

TEST(CircuitBytes, HandMadeRecordsComeBackAsTheyWere) {
    auto inner = std::make_shared<const Circuit>([] {
        Circuit c(2, "inner");
        c.cu(1, 0, -0.0, std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::infinity());
        c.measure(0, 4);
        return c;
    }());
    Circuit c(4, "hand\xff made");
    c.u(0, 0.1, 0.2, 0.3);
    Gate unknown = record(static_cast<GateKind>(99), {3, 1});
    unknown.params = {1.0, 2.0, 3.0, 4.0};
    unknown.label = "future";
    unknown.clbit = 12;
    c.add(unknown);
    Gate wide = record(GateKind::block, {3, 2, 0});  // one qubit more than its sub-circuit
    wide.sub = inner;
    wide.label = "wide";
    c.add(wide);
    c.add(record(GateKind::block, {}));  // no sub-circuit at all
    Gate past_register = record(GateKind::measure, {1});
    past_register.clbit = 50;  // add does not grow the register
    c.add(past_register);
    c.measure(2, 3);
    c.declare_clbits(9);
    c.set_measurements_collapse(true);

    const Circuit again = round_trip(c);
    EXPECT_EQ(describe(again), describe(c));
    EXPECT_EQ(again.n_clbits(), 9u);
    EXPECT_EQ(vorn::circuit_to_bytes(again), vorn::circuit_to_bytes(c));
}

TEST(CircuitBytes, SharedSubCircuitsStayShared) {
    Circuit leaf(1, "leaf");
    leaf.h(0);
    Circuit c(1);
    c.append(leaf, {0}, "");
    for (int level = 0; level < 40; ++level) {
        Circuit doubled(1);
        doubled.append(c, {0}, "a");
        doubled.append(c, {0}, "b");
        c = doubled;
    }
    // append copies the circuit it is given, but the copies share the sub-circuits of its blocks:
    // two new circuits per level, against 2^40 leaves when written out one by one.
    const std::string bytes = vorn::circuit_to_bytes(c);
    EXPECT_LT(bytes.size(), 40u * 2 * 200);
    const Circuit again = vorn::circuit_from_bytes(bytes);
    const auto& top = again.dag().nodes;
    ASSERT_EQ(top.size(), 2u);
    EXPECT_NE(top[0].gate.sub, top[1].gate.sub);
    EXPECT_EQ(top[0].gate.sub->dag().nodes[0].gate.sub, top[1].gate.sub->dag().nodes[0].gate.sub);
    EXPECT_EQ(vorn::circuit_to_bytes(again), bytes);
}

TEST(CircuitBytes, DeepNestingNeedsNoDeepStack) {
    Circuit c(1);
    c.x(0);
    for (std::size_t level = 0; level < vorn::max_nesting_depth; ++level) {
        Circuit outer(1);
        outer.append(c, {0}, "");
        c = std::move(outer);
    }
    const std::string bytes = vorn::circuit_to_bytes(c);
    EXPECT_EQ(vorn::circuit_to_bytes(vorn::circuit_from_bytes(bytes)), bytes);
}

TEST(CircuitBytes, EveryTruncationIsRefused) {
    Circuit sub(2, "s");
    sub.cx(0, 1);
    Circuit c(3, "c");
    c.rx(0, 0.5);
    c.append(sub, {2, 0}, "blk");
    c.measure(1, 2);
    c.barrier("fence");
    const std::string bytes = vorn::circuit_to_bytes(c);
    for (std::size_t end = 0; end < bytes.size(); ++end) {
        EXPECT_THROW(vorn::circuit_from_bytes(std::string_view(bytes).substr(0, end)), std::invalid_argument)
            << "prefix of " << end << " bytes";
    }
}

TEST(CircuitBytes, DeclaredClassicalBitsOnlyGrow) {
    Circuit c(1);
    c.measure(0, 5);
    c.declare_clbits(3);
    EXPECT_EQ(c.n_clbits(), 6u);
    c.declare_clbits(8);
    EXPECT_EQ(c.n_clbits(), 8u);
}

TEST(KindName, EveryKindAndBeyond) {
    EXPECT_EQ(vorn::kind_name(GateKind::h), "h");
    EXPECT_EQ(vorn::kind_name(GateKind::cswap), "cswap");
    EXPECT_EQ(vorn::kind_name(GateKind::measure), "measure");
    EXPECT_EQ(vorn::kind_name(GateKind::probe), "probe");
    EXPECT_EQ(vorn::kind_name(static_cast<GateKind>(1000)), "unknown");
}

}  // namespace
