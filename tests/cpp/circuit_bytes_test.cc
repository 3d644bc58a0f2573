/*
 * Tests writing circuits to bytes and reading them back. Round trips must keep every record to the
 * last bit, sub-circuits shared between blocks must stay shared, deep nesting must load, and every
 * truncated prefix must be refused. The built reading (BytesCheck::built) must refuse records that
 * only Circuit::add can make, while the stored reading gives them back unchanged. The built
 * reading must also accept what the builders, decompose and with_noise produce. Idle qubits are
 * bounded by the byte count, and the UTF-8 check and kind_name are tested too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "circuit/built_records.h"
#include "circuit/gate_catalog.h"
#include "test_support.h"
#include "vorn/circuit.h"
#include "vorn/noise.h"

namespace {

using vorn::Circuit;
using vorn::Gate;
using vorn::GateKind;

// Everything a circuit holds, recursively, with angles in hexadecimal so that the last bit counts.
std::string describe(const Circuit& c) {
    // Hexfloat prints -0.0, denormals and infinity distinctly. The function recurses into each
    // block's sub-circuit, so a sub-circuit used twice is printed twice; sharing is checked on its
    // own below.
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

// The round trip uses circuit_from_bytes with its default check, the one
// HandMadeRecordsComeBackAsTheyWere needs for records no builder makes.
Circuit round_trip(const Circuit& c) { return vorn::circuit_from_bytes(vorn::circuit_to_bytes(c)); }

TEST(CircuitBytes, HandMadeRecordsComeBackAsTheyWere) {
    auto inner = std::make_shared<const Circuit>([] {
        Circuit c(2, "inner");
        // Negative zero, the smallest denormal and infinity are values that a lossy encoding of
        // doubles would change or merge.
        c.cu(1, 0, -0.0, std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::infinity());
        // Measuring into bit 4 raises the inner circuit's register to 5 bits.
        c.measure(0, 4);
        return c;
    }());
    // The name holds byte 0xff, which is not UTF-8. This reading keeps it, where BytesCheck::built
    // refuses such a name.
    Circuit c(4, "hand\xff made");
    c.u(0, 0.1, 0.2, 0.3);
    // Kind 99 lies beyond the catalogue and carries four parameters, a label and clbit 12. The
    // bytes must carry all of it through unchanged.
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
    // The measurement into bit 3 leaves a 4-bit register. Declaring 9 raises it, and the count 9
    // must come back from the bytes (checked below).
    c.declare_clbits(9);
    c.set_measurements_collapse(true);

    const Circuit again = round_trip(c);
    EXPECT_EQ(describe(again), describe(c));
    EXPECT_EQ(again.n_clbits(), 9u);
    // Writing the read-back circuit must give byte-identical output, not just an equal
    // description.
    EXPECT_EQ(vorn::circuit_to_bytes(again), vorn::circuit_to_bytes(c));
}

TEST(CircuitBytes, SharedSubCircuitsStayShared) {
    Circuit leaf(1, "leaf");
    leaf.h(0);
    Circuit c(1);
    c.append(leaf, {0}, "");
    // Each level wraps the previous circuit in two blocks, so the expanded tree after 40 levels
    // has 2^40 leaves.
    for (int level = 0; level < 40; ++level) {
        Circuit doubled(1);
        doubled.append(c, {0}, "a");
        doubled.append(c, {0}, "b");
        c = doubled;
    }
    // append copies the circuit it is given, but the copies share the sub-circuits of its blocks:
    // two new circuits per level, against 2^40 leaves when written out one by one.
    const std::string bytes = vorn::circuit_to_bytes(c);
    // The limit is 16000 bytes, about 200 bytes per distinct circuit across 40 levels at two per
    // level. A writer that copied each use out would need astronomically more.
    EXPECT_LT(bytes.size(), 40u * 2 * 200);
    const Circuit again = vorn::circuit_from_bytes(bytes);
    const auto& top = again.dag().nodes;
    ASSERT_EQ(top.size(), 2u);
    // Each append took its own copy of c, so the two top blocks point to different objects. One
    // level down, both copies point to the same sub-circuit, and the reader must rebuild that
    // sharing.
    EXPECT_NE(top[0].gate.sub, top[1].gate.sub);
    EXPECT_EQ(top[0].gate.sub->dag().nodes[0].gate.sub, top[1].gate.sub->dag().nodes[0].gate.sub);
    EXPECT_EQ(vorn::circuit_to_bytes(again), bytes);
}

// The circuit is nested to the full max_nesting_depth, one block per level around a single x, and
// must still write, read and write again to the same bytes.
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
    // Every strict prefix, from the empty string up to one byte short, must raise invalid_argument
    // rather than yield a partial circuit.
    for (std::size_t end = 0; end < bytes.size(); ++end) {
        EXPECT_THROW(vorn::circuit_from_bytes(std::string_view(bytes).substr(0, end)), std::invalid_argument)
            << "prefix of " << end << " bytes";
    }
}

// The register is only ever raised. Measuring into bit 5 makes it 6 bits, a declaration of 3
// leaves that unchanged, and a declaration of 8 raises it.
TEST(CircuitBytes, DeclaredClassicalBitsOnlyGrow) {
    Circuit c(1);
    c.measure(0, 5);
    c.declare_clbits(3);
    EXPECT_EQ(c.n_clbits(), 6u);
    c.declare_clbits(8);
    EXPECT_EQ(c.n_clbits(), 8u);
}

// ---------------------------------------------------------------------------------------------
// Reading as the builders build (BytesCheck::built)

Circuit one_x() {
    Circuit c(1, "x");
    c.x(0);
    return c;
}

// The gate is taken by value and given a freshly allocated copy of `sub`, so each call makes an
// unshared sub-circuit.
Gate with_sub(Gate gate, const Circuit& sub) {
    gate.sub = std::make_shared<const Circuit>(sub);
    return gate;
}

// Records that Circuit::add keeps and the stored reading gives back, but no builder makes.
TEST(CircuitBytes, TheBuiltReadingRefusesWhatNoBuilderMakes) {
    Gate labelled_h = record(GateKind::h, {0});
    labelled_h.label = "x";
    Gate far_measure = record(GateKind::measure, {0});
    far_measure.clbit = 4;
    Gate loud_noise = record(GateKind::noise, {0});
    loud_noise.params = {1.0, 1.0, 5.0};  // a bit flip of probability 5
    Gate odd_condition = with_sub(record(GateKind::conditioned, {0}), one_x());
    odd_condition.params = {1.0, 0.5};  // a bit index of one half
    Gate bad_label = record(GateKind::barrier, {0});
    bad_label.label = "\xe2\x82";  // cut short
    const struct {
        const char* name;
        std::function<void(Circuit&)> build;
        std::string detail;
    } cases[] = {
        {"h on three qubits",
         [](Circuit& c) {
             c.add(record(GateKind::h, {0, 1, 2}));
         },
         "h on 3 qubits (h acts on 1)"},
        {"ccx on two",
         [](Circuit& c) {
             c.add(record(GateKind::ccx, {0, 1}));
         },
         "ccx on 2 qubits (ccx acts on 3)"},
        {"rz without its angle", [](Circuit& c) { c.add(record(GateKind::rz, {0})); },
         "rz with 0 angles (rz takes 1)"},
        {"a labelled h", [&](Circuit& c) { c.add(labelled_h); }, "h with a label"},
        {"a block without its circuit", [](Circuit& c) { c.add(record(GateKind::block, {0})); },
         "block without a sub-circuit"},
        {"a block wider than its circuit",
         [](Circuit& c) {
             c.add(with_sub(record(GateKind::block, {2, 0}), one_x()));
         },
         "block on 2 qubits with a 1-qubit sub-circuit"},
        {"a measurement past the register", [&](Circuit& c) { c.add(far_measure); },
         "measure into classical bit 4 of a 0-bit register"},
        {"a channel that is none", [&](Circuit& c) { c.add(loud_noise); },
         "noise with parameters that hold no channel"},
        {"a condition no builder writes", [&](Circuit& c) { c.add(odd_condition); },
         "conditioned with a condition that no builder writes"},
        {"a label cut short", [&](Circuit& c) { c.add(bad_label); },
         "barrier with a label that is not UTF-8"},
        {"a name cut short", [](Circuit& c) { c = Circuit(3, "\xf0\x9f\x98"); },
         "a circuit name that is not UTF-8"},
    };
    // Each case starts from a 3-qubit circuit with no classical bits. The stored reading must
    // reproduce the bytes exactly, and the built reading must throw invalid_argument with the
    // exact message naming the offending record.
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        Circuit c(3);
        tc.build(c);
        const std::string bytes = vorn::circuit_to_bytes(c);
        EXPECT_EQ(vorn::circuit_to_bytes(vorn::circuit_from_bytes(bytes, vorn::BytesCheck::stored)), bytes);
        vorn::test_support::expect_error<std::invalid_argument>(
            [&] { vorn::circuit_from_bytes(bytes, vorn::BytesCheck::built); },
            "vorn: the circuit bytes hold what no builder makes: " + tc.detail);
    }
}

// Every builder's records, in blocks and conditions too, read back as they were.
TEST(CircuitBytes, TheBuiltReadingTakesEveryBuiltCircuit) {
    // Five qubits fit the widest catalogue gate. The name holds a valid two-byte UTF-8 character,
    // which the built reading accepts.
    Circuit inner(5, "inner \xcf\x88");
    for (std::uint32_t k = 0; k < vorn::internal::kind_count; ++k) {
        const vorn::internal::GateInfo& row = *vorn::internal::gate_info(static_cast<GateKind>(k));
        if (row.type != vorn::internal::RecordType::gate) continue;
        // The list 4, 2, 0, 1, 3 is cut to the kind's width, so each gate gets distinct, unsorted
        // qubits. Its angles are 0.25, 0.5, 0.75 in turn.
        Gate gate = record(row.kind, {4, 2, 0, 1, 3});
        gate.qubits.resize(row.n_qubits);
        for (std::size_t a = 0; a < row.n_angles; ++a)
            gate.params.push_back(0.25 * static_cast<double>(a + 1));
        inner.add(gate);
    }
    Circuit c(5, "all");
    c.append(inner, {3, 1, 4, 0, 2}, "");
    c.probe();
    c.barrier({4, 0}, "fence");
    c.measure(2, 7);
    c.reset(2);
    c.conditioned({7, 1}, 2, one_x(), {4}, "cond");
    c.conditioned({0}, 1, record(GateKind::measure, {3}));
    c.noise(vorn::Channel::depolarizing(0.25, 2), {1, 3});
    c.noise(vorn::Channel::phase_damping(0.5), {0});
    c.noise(vorn::Channel::kraus(
                {{std::sqrt(0.5), 0, 0, std::sqrt(0.5)}, {0, std::sqrt(0.5), std::sqrt(0.5), 0}}),
            {2});
    c.readout_error(vorn::ReadoutError(0.125, 0.25), 2, 7);
    // Declaring 20 bits raises the register past the bit 7 written by the measurement.
    c.declare_clbits(20);
    vorn::NoiseModel model;
    model.add_all_qubit_error(vorn::Channel::bit_flip(0.125), {GateKind::x});
    // The circuit, its one-level decomposition and its noisy version must each pass the built
    // reading. Each must describe the same and write the same bytes again.
    for (const Circuit& built : {c, c.decompose(), vorn::with_noise(c, model)}) {
        const std::string bytes = vorn::circuit_to_bytes(built);
        const Circuit again = vorn::circuit_from_bytes(bytes, vorn::BytesCheck::built);
        EXPECT_EQ(describe(again), describe(built));
        EXPECT_EQ(vorn::circuit_to_bytes(again), bytes);
    }
}

// Idle qubits cost the gate store 24 bytes each up front: a byte string holds circuits of at most
// the allowance plus one qubit for every 8 of its bytes, in both readings.
TEST(CircuitBytes, IdleQubitsAreBoundedByTheBytes) {
    const std::size_t size = vorn::circuit_to_bytes(Circuit(1)).size();  // the same for any width
    // For example, a 1-qubit circuit written in 80 bytes would allow max_idle_loaded_qubits + 10
    // qubits in all.
    const std::size_t most = vorn::max_idle_loaded_qubits + size / 8;
    // A circuit of exactly the limit width loads.
    EXPECT_EQ(vorn::circuit_from_bytes(vorn::circuit_to_bytes(Circuit(most))).n_qubits(), most);
    for (const vorn::BytesCheck check : {vorn::BytesCheck::stored, vorn::BytesCheck::built}) {
        // One qubit over the limit is refused by both readings. Because the expected message
        // spells out 1048576, this also pins max_idle_loaded_qubits to that value.
        vorn::test_support::expect_error<std::invalid_argument>(
            [&] { vorn::circuit_from_bytes(vorn::circuit_to_bytes(Circuit(most + 1)), check); },
            "vorn: the circuit bytes ask for " + std::to_string(most + 1) + " qubits, but " +
                std::to_string(size) + " bytes may hold circuits of at most " + std::to_string(most) +
                " qubits in all (1048576 that no record uses, and one for every 8 bytes)");
    }
    // Qubits that records list are paid for by the bytes that list them.
    Circuit wide(vorn::max_idle_loaded_qubits + 1000);
    wide.barrier("");
    Circuit holder(wide.n_qubits());
    std::vector<std::size_t> all(wide.n_qubits());
    for (std::size_t q = 0; q < all.size(); ++q) all[q] = q;
    holder.append(wide, all, "w");
    EXPECT_EQ(vorn::circuit_from_bytes(vorn::circuit_to_bytes(holder), vorn::BytesCheck::built).n_qubits(),
              wide.n_qubits());
}

// valid_utf8 is expected to agree with Python's strict UTF-8 decoding. It must refuse overlong
// forms, surrogates, code points past U+10FFFF, stray continuation bytes, and sequences cut short
// or missing a continuation.
TEST(CircuitBytes, Utf8AsPythonDecodesIt) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"\xcf\x88", true},           // U+03C8
        {"\xe2\x80\xa0", true},       // U+2020
        {"\xf0\x9f\x98\x80", true},   // U+1F600
        {"\xf4\x8f\xbf\xbf", true},   // U+10FFFF
        {"\xff", false},              // never a lead byte
        {"\x80", false},              // a continuation alone
        {"\xc0\xaf", false},          // overlong "/"
        {"\xe0\x80\xaf", false},      // overlong "/"
        {"\xed\xa0\x80", false},      // a surrogate
        {"\xf4\x90\x80\x80", false},  // past U+10FFFF
        {"\xcf", false},              // cut short
        {"\xe2\x28\xa1", false},      // a continuation missing
    };
    for (const auto& tc : cases) EXPECT_EQ(vorn::internal::valid_utf8(tc.text), tc.valid) << tc.text;
}

TEST(KindName, EveryKindAndBeyond) {
    EXPECT_EQ(vorn::kind_name(GateKind::h), "h");
    EXPECT_EQ(vorn::kind_name(GateKind::cswap), "cswap");
    EXPECT_EQ(vorn::kind_name(GateKind::measure), "measure");
    EXPECT_EQ(vorn::kind_name(GateKind::probe), "probe");
    // Any number outside the catalogue names "unknown" rather than failing.
    EXPECT_EQ(vorn::kind_name(static_cast<GateKind>(1000)), "unknown");
}

}  // namespace
