/*
 * Checks the text rendering in vorn: circuit diagrams, angle and width helpers, and state
 * printouts. Each diagram case builds a fresh Circuit through `circuit` and compares `print()`
 * with an expected raw string that `text` turns into real output. Other tests check row label
 * widths, records too short for their kind, and equal row widths over seeded random circuits.
 * `angle_label` and `label_width` get example tables. State printing is checked on fixed examples
 * and against printf's "%g" for random values.
 */
#include "vorn/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "render/columns.h"

namespace {

using vorn::Circuit;
using vorn::Gate;
using vorn::GateKind;
using vorn::State;
using vorn::internal::angle_label;
using vorn::internal::label_width;

// Angles built from this constant, such as pi / 2 or 3 * pi / 4, are the ones the diagrams and
// angle_label cases expect to see written as π fractions.
const double pi = 3.141592653589793;

// Expected texts are written as they look: "·" stands for a space, and the newline right after
// the opening delimiter of a raw string is dropped.
std::string text(std::string drawn) {
    // Drops only the single newline that follows R"(, so the first drawn row starts the text; the
    // newline before )" stays, so every expected text ends in "\n" like the printed diagram.
    if (!drawn.empty() && drawn.front() == '\n') drawn.erase(0, 1);
    std::string result;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        // The middle dot is two bytes in UTF-8, so the match compares two bytes and ++i skips the
        // second; every other byte, including multi-byte box glyphs, is copied as it is.
        if (drawn.compare(i, 2, "\u00B7") == 0) {
            result += ' ';
            ++i;
        } else {
            result += drawn[i];
        }
    }
    return result;
}

// getline drops each '\n', and a trailing newline adds no empty last element, so a diagram of 2n+1
// rows gives exactly 2n+1 strings.
std::vector<std::string> lines_of(const std::string& s) {
    std::vector<std::string> lines;
    std::istringstream in(s);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Fills a Gate directly instead of going through Circuit's builder methods, so tests can store
// unknown kinds, missing qubits or angles, or a clbit with no register behind it.
Gate record(GateKind kind, std::vector<std::size_t> qubits, std::vector<double> params = {},
            std::string label = "", std::size_t clbit = 0) {
    Gate gate;
    gate.kind = kind;
    gate.qubits = std::move(qubits);
    gate.params = std::move(params);
    gate.label = std::move(label);
    gate.clbit = clbit;
    return gate;
}

// The name is streamed into a failing expectation; build is called once per check, so every
// comparison gets a new circuit.
struct DiagramCase {
    const char* name;
    std::function<Circuit()> build;
    const char* expected;
};

// Builds an n-qubit circuit and hands it to `steps`.
std::function<Circuit()> circuit(std::size_t n, std::function<void(Circuit&)> steps) {
    // Captures n and steps by value because the builder is kept in the static case table long
    // after this call returns.
    return [n, steps] {
        Circuit c(n);
        steps(c);
        return c;
    };
}

// Each qubit wire has a spacer row above it and one below it, so n qubits give 2n+1 rows. A
// register adds a "c: k/" wire and a row of bit numbers, a barrier label adds a row on top, and
// probes add an arrow row and a label row at the bottom.
const std::vector<DiagramCase> diagram_cases = {
    {"h", circuit(1, [](Circuit& c) { c.h(0); }), R"(
·····┌───┐
q_0:·┤·H·├
·····└───┘
)"},
    {"cx control above", circuit(2, [](Circuit& c) { c.cx(0, 1); }), R"(
··········
q_0:·──■──
·····┌─┴─┐
q_1:·┤·X·├
·····└───┘
)"},
    {"bell and measure",
     circuit(2,
             [](Circuit& c) {
                 c.h(0);
                 c.cx(0, 1);
                 // The register is as wide as the highest measured bit plus one, so bits 0 and 1
                 // give "c: 2/", and each ╩ has its bit number printed under it.
                 c.measure(0, 0);
                 c.measure(1, 1);
             }),
     R"(
·····┌───┐·····┌───┐·····
q_0:·┤·H·├──■──┤·M·├─────
·····└───┘┌─┴─┐└─╥─┘┌───┐
q_1:·─────┤·X·├──╫──┤·M·├
··········└───┘··║··└─╥─┘
c:·2/════════════╩════╩══
·················0····1··
)"},
    {"h and measure",
     circuit(1,
             [](Circuit& c) {
                 c.h(0);
                 c.measure(0, 0);
             }),
     R"(
·····┌───┐┌───┐
q_0:·┤·H·├┤·M·├
·····└───┘└─╥─┘
c:·1/═══════╩══
············0··
)"},
    {"barrier label and probe",
     circuit(2,
             [](Circuit& c) {
                 c.h(0);
                 // The unqualified barrier covers every qubit, and its label starts at the
                 // barrier's column on the extra top row.
                 c.barrier("b1");
                 // The probe takes a column one character wide at index 11 (5 label + 5 H + 1
                 // barrier); the label is centred there, so "after" starts at 11 - (5 - 1) / 2 =
                 // 9.
                 c.probe("after");
                 // X on q_1 still goes after the barrier and probe columns, even though q_1 is
                 // free next to H.
                 c.x(1);
             }),
     R"(
··········b1
·····┌───┐░······
q_0:·┤·H·├░──────
·····└───┘░·┌───┐
q_1:·─────░─┤·X·├
··········░·└───┘
···········↑
·········after
)"},
    {"no gates", circuit(2, [](Circuit&) {}), R"(
··········
q_0:·─────
··········
q_1:·─────
··········
)"},
    {"rx", circuit(1, [](Circuit& c) { c.rx(0, pi / 2); }), R"(
·····┌─────────┐
q_0:·┤·Rx(π/2)·├
·····└─────────┘
)"},
    {"cp control above", circuit(2, [](Circuit& c) { c.cp(0, 1, pi / 4); }), R"(
···············
q_0:·─────■────
·····┌────┴───┐
q_1:·┤·P(π/4)·├
·····└────────┘
)"},
    {"crz control below", circuit(2, [](Circuit& c) { c.crz(1, 0, -pi / 2); }), R"(
·····┌──────────┐
q_0:·┤·Rz(-π/2)·├
·····└─────┬────┘
q_1:·──────■─────
·················
)"},
    {"ccx target between controls", circuit(3, [](Circuit& c) { c.ccx(0, 2, 1); }), R"(
··········
q_0:·──■──
·····┌─┴─┐
q_1:·┤·X·├
·····└─┬─┘
q_2:·──■──
··········
)"},
    {"ccx target on top", circuit(3, [](Circuit& c) { c.ccx(1, 2, 0); }), R"(
·····┌───┐
q_0:·┤·X·├
·····└─┬─┘
q_1:·──■──
·······│··
q_2:·──■──
··········
)"},
    {"cswap", circuit(3, [](Circuit& c) { c.cswap(0, 1, 2); }), R"(
··········
q_0:·──■──
·······│··
q_1:·──╳──
·······│··
q_2:·──╳──
··········
)"},
    {"cz across a wire", circuit(3, [](Circuit& c) { c.cz(2, 0); }), R"(
··········
q_0:·──■──
·······│··
q_1:·──┼──
·······│··
q_2:·──■──
··········
)"},
    {"barrier on the middle qubit", circuit(3, [](Circuit& c) { c.barrier({1}, ""); }), R"(
······
q_0:·─
·····░
q_1:·░
·····░
q_2:·─
······
)"},
    {"barrier skipping a wire",
     circuit(3,
             [](Circuit& c) {
                 // The spacer rows above and below each chosen wire get ░, which fills the spacers
                 // on both sides of the skipped q_1 while q_1 keeps its plain wire.
                 c.barrier({0, 2}, "");
             }),
     R"(
·····░
q_0:·░
·····░
q_1:·─
·····░
q_2:·░
·····░
)"},
    {"block with a gap",
     circuit(3,
             [](Circuit& c) {
                 // The box spans every row from the first to the last chosen wire. Each chosen
                 // wire shows its position inside the block, and the name sits on the middle row
                 // of the span, here q_1.
                 c.append(Circuit(2), {0, 2}, "circ");
             }),
     R"(
·····┌──────┐
q_0:·┤0·····├
·····│······│
q_1:·┤··circ├
·····│······│
q_2:·┤1·····├
·····└──────┘
)"},
    {"block with reversed qubits",
     circuit(2,
             [](Circuit& c) {
                 // With two wires the middle row of the span is the spacer between them, so "circ"
                 // goes there; positions follow the list, so q_1 is 0.
                 c.append(Circuit(2), {1, 0}, "circ");
             }),
     R"(
·····┌──────┐
q_0:·┤1·····├
·····│··circ│
q_1:·┤0·····├
·····└──────┘
)"},
    {"block on one qubit", circuit(1, [](Circuit& c) { c.append(Circuit(1), {0}, "circ"); }), R"(
·····┌──────┐
q_0:·┤0·circ├
·····└──────┘
)"},
    // Beyond the worked examples: every other kind, widths and annotations.
    {"letter boxes",
     circuit(1,
             [](Circuit& c) {
                 c.h(0);
                 c.x(0);
                 c.y(0);
                 c.z(0);
                 c.s(0);
                 c.t(0);
             }),
     R"(
·····┌───┐┌───┐┌───┐┌───┐┌───┐┌───┐
q_0:·┤·H·├┤·X·├┤·Y·├┤·Z·├┤·S·├┤·T·├
·····└───┘└───┘└───┘└───┘└───┘└───┘
)"},
    {"daggers are one character wide",
     circuit(1,
             [](Circuit& c) {
                 // "†" is several bytes but one display character, so these boxes are one wider
                 // than the letter boxes and not wider by the byte count.
                 c.sdg(0);
                 c.tdg(0);
             }),
     R"(
·····┌────┐┌────┐
q_0:·┤·S†·├┤·T†·├
·····└────┘└────┘
)"},
    {"ry and u",
     circuit(1,
             [](Circuit& c) {
                 c.ry(0, 0.3);
                 // An angle that is not a π fraction, such as 0.3, is written in %g form. The
                 // three U angles are comma-separated.
                 c.u(0, pi / 2, 0, pi);
             }),
     R"(
·····┌─────────┐┌────────────┐
q_0:·┤·Ry(0.3)·├┤·U(π/2,0,π)·├
·····└─────────┘└────────────┘
)"},
    {"ch below and cy above",
     circuit(2,
             [](Circuit& c) {
                 // The control is below the target, so the connector leaves through the bottom
                 // border as ┬.
                 c.ch(1, 0);
                 c.cy(0, 1);
             }),
     R"(
·····┌───┐·····
q_0:·┤·H·├──■──
·····└─┬─┘┌─┴─┐
q_1:·──■──┤·Y·├
··········└───┘
)"},
    {"cx across a wire and back",
     circuit(3,
             [](Circuit& c) {
                 c.cx(0, 2);
                 // The first gate's vertical line crosses the untouched q_1 as ┼. The second gate
                 // uses the same qubits, so it gets its own column.
                 c.cx(2, 0);
             }),
     R"(
··········┌───┐
q_0:·──■──┤·X·├
·······│··└─┬─┘
q_1:·──┼────┼──
·····┌─┴─┐··│··
q_2:·┤·X·├──■──
·····└───┘·····
)"},
    {"crx cry cu",
     circuit(2,
             [](Circuit& c) {
                 c.crx(0, 1, pi);
                 // The ┴ connector sits at the centre of the box width: Ry(0.5) is 11 wide, so it
                 // is at offset 5.
                 c.cry(0, 1, 0.5);
                 c.cu(1, 0, 0.1, 0.2, 0.3);
             }),
     R"(
·························┌────────────────┐
q_0:·────■─────────■─────┤·U(0.1,0.2,0.3)·├
·····┌───┴───┐┌────┴────┐└────────┬───────┘
q_1:·┤·Rx(π)·├┤·Ry(0.5)·├─────────■────────
·····└───────┘└─────────┘··················
)"},
    {"swap", circuit(2, [](Circuit& c) { c.swap(1, 0); }), R"(
··········
q_0:·──╳──
·······│··
q_1:·──╳──
··········
)"},
    {"gates on disjoint qubits get a column each",
     circuit(2,
             [](Circuit& c) {
                 c.h(0);
                 // Disjoint gates are not packed into one column; each gate gets a new column.
                 c.h(1);
             }),
     R"(
·····┌───┐·····
q_0:·┤·H·├─────
·····└───┘┌───┐
q_1:·─────┤·H·├
··········└───┘
)"},
    {"100 classical bits widen the labels", circuit(1, [](Circuit& c) { c.measure(0, 99); }), R"(
·······┌───┐
q_0:···┤·M·├
·······└─╥─┘
c:·100/══╩══
········99··
)"},
    {"a long bit number is cut", circuit(1, [](Circuit& c) { c.measure(0, 123456); }), R"(
··········┌───┐
q_0:······┤·M·├
··········└─╥─┘
c:·123457/══╩══
··········12345
)"},
    {"bit numbers of 3 and 4 digits",
     circuit(1,
             [](Circuit& c) {
                 c.measure(0, 123);
                 c.measure(0, 1234);
             }),
     R"(
········┌───┐┌───┐
q_0:····┤·M·├┤·M·├
········└─╥─┘└─╥─┘
c:·1235/══╩════╩══
·········123·1234·
)"},
    {"columns under a measure get the register",
     circuit(1,
             [](Circuit& c) {
                 c.measure(0, 0);
                 // 1e-13 is written "0" because angle_label treats it as zero. The register wire
                 // runs under every column, not only up to the measure.
                 c.rx(0, 1e-13);
             }),
     R"(
·····┌───┐┌───────┐
q_0:·┤·M·├┤·Rx(0)·├
·····└─╥─┘└───────┘
c:·1/══╩═══════════
·······0···········
)"},
    {"block of zero qubits", circuit(2, [](Circuit& c) { c.append(Circuit(0), {}, ""); }), R"(
·············
q_0:·────────
·············
q_1:·────────
·············
)"},
    {"barrier of no qubits", circuit(2, [](Circuit& c) { c.barrier(std::vector<std::size_t>{}, ""); }), R"(
······
q_0:·─
······
q_1:·─
······
)"},
    {"unlabelled barrier draws no label line", circuit(1, [](Circuit& c) { c.barrier(""); }), R"(
·····░
q_0:·░
·····░
)"},
    {"later barrier label overwrites",
     circuit(1,
             [](Circuit& c) {
                 c.barrier("abcd");
                 // Labels are written from their barrier's column, and a later one overwrites
                 // earlier characters: "x" at column 6 replaces the "b" of "abcd".
                 c.barrier("x");
             }),
     R"(
·····axcd
·····░░
q_0:·░░
·····░░
)"},
    {"barrier labels are placed by column",
     circuit(1,
             [](Circuit& c) {
                 // Label positions count display characters, not bytes: "π1" takes two columns,
                 // and "b" still lands at column 11.
                 c.barrier("π1");
                 c.h(0);
                 c.barrier("b");
             }),
     R"(
·····π1····b
·····░┌───┐░
q_0:·░┤·H·├░
·····░└───┘░
)"},
    {"probe label of 5 centred at 11",
     circuit(1,
             [](Circuit& c) {
                 c.h(0);
                 c.barrier("");
                 // The start is 11 - (5 - 1) / 2 = 9.
                 c.probe("abcde");
             }),
     R"(
·····┌───┐░·
q_0:·┤·H·├░─
·····└───┘░·
···········↑
·········abcde
)"},
    {"probe label of 4 at 11",
     circuit(1,
             [](Circuit& c) {
                 c.h(0);
                 c.barrier("");
                 // The start is 11 - (4 - 1) / 2 = 10, using integer division, so an even-length
                 // label leans right.
                 c.probe("abcd");
             }),
     R"(
·····┌───┐░·
q_0:·┤·H·├░─
·····└───┘░·
···········↑
··········abcd
)"},
    {"long probe label stops at the line start", circuit(1, [](Circuit& c) { c.probe("abcdefghijklm"); }), R"(
······
q_0:·─
······
·····↑
abcdefghijklm
)"},
    {"later probe label overwrites",
     circuit(1,
             [](Circuit& c) {
                 c.probe("ab");
                 // "xyz" is centred at column 6 and starts at 5, overwriting "ab" completely.
                 c.probe("xyz");
             }),
     R"(
·······
q_0:·──
·······
·····↑↑
·····xyz
)"},
    {"default probe label", circuit(1, [](Circuit& c) { c.probe(); }), R"(
······
q_0:·─
······
·····↑
·····ψ0
)"},
    {"unlabelled probe keeps its arrow", circuit(1, [](Circuit& c) { c.add(record(GateKind::probe, {0})); }),
     R"(
······
q_0:·─
······
·····↑

)"},
    {"block without a sub-circuit",
     circuit(2,
             [](Circuit& c) {
                 // The block is drawn from its qubit list and stored label alone, the same way as
                 // an appended sub-circuit.
                 c.add(record(GateKind::block, {1, 0}, {}, "blk"));
             }),
     R"(
·····┌─────┐
q_0:·┤1····├
·····│··blk│
q_1:·┤0····├
·····└─────┘
)"},
    {"measure stored without a register",
     circuit(1, [](Circuit& c) { c.add(record(GateKind::measure, {0}, {}, "", 3)); }),
     R"(
·····┌───┐
q_0:·┤·M·├
·····└─╥─┘
)"},
    {"unknown kind alone leaves the wires bare",
     circuit(1, [](Circuit& c) { c.add(record(static_cast<GateKind>(1000), {0})); }),
     R"(
·····
q_0:·
·····
)"},
};

// All cases run in one test; the case name tells which one failed.
TEST(CircuitPrint, DrawsEveryCase) {
    for (const DiagramCase& c : diagram_cases) {
        EXPECT_EQ(c.build().print(), text(c.expected)) << c.name;
    }
}

// With zero qubits nothing is printed at all, not even the barrier label or probe rows.
TEST(CircuitPrint, ZeroQubitsGiveNoText) {
    Circuit c(0);
    c.barrier("b");
    c.probe("p");
    c.append(Circuit(0), {}, "");
    EXPECT_EQ(c.print(), "");
    EXPECT_EQ(Circuit(0).print(), "");
}

// Row labels are padded to the wider of "q_i:" plus one space and the register label "c: k/". For
// example, 11 qubits give a 6-character prefix because "q_10: " is 6 wide.
TEST(CircuitPrint, RowLabelWidths) {
    struct Case {
        std::size_t n_qubits;
        std::size_t clbit;  // measured into from the last qubit, or none
        std::vector<std::pair<std::size_t, std::string>> line_starts;
    };
    // The largest size_t marks a case with no measurement.
    const std::size_t none = std::numeric_limits<std::size_t>::max();
    const std::vector<Case> cases = {
        {11, none, {{0, "           "}, {1, "q_0:  ─────"}, {19, "q_9:  ─────"}, {21, "q_10: ─────"}}},
        {10, 0, {{1, "q_0: ─"}, {19, "q_9: ┤"}, {21, "c: 1/═"}, {22, "     "}}},
        {1, 99, {{1, "q_0:   ┤"}, {3, "c: 100/═"}}},
    };
    for (const Case& test : cases) {
        Circuit c(test.n_qubits);
        if (test.clbit != none) c.measure(test.n_qubits - 1, test.clbit);
        const std::vector<std::string> lines = lines_of(c.print());
        for (const auto& [line, start] : test.line_starts) {
            ASSERT_LT(line, lines.size());
            EXPECT_EQ(lines[line].substr(0, start.size()), start)
                << test.n_qubits << " qubits, line " << line;
        }
    }
}

TEST(CircuitPrint, BlockOverElevenQubitsHasTwoDigitPositions) {
    Circuit c(11);
    // The block was appended with an empty name and is drawn as "circ".
    c.append(Circuit(11), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "");
    const std::vector<std::string> lines = lines_of(c.print());
    // 11 qubits and no register give 2 * 11 + 1 rows.
    ASSERT_EQ(lines.size(), 23u);
    // Positions up to 10 need two digits, so the box interior is 7 wide: 2 digits, a space and
    // "circ".
    EXPECT_EQ(lines[0], "      ┌───────┐");
    EXPECT_EQ(lines[2], "      │       │");
    EXPECT_EQ(lines[7], "q_3:  ┤3      ├");
    EXPECT_EQ(lines[11], "q_5:  ┤5  circ├");
    EXPECT_EQ(lines[21], "q_10: ┤10     ├");
    EXPECT_EQ(lines[22], "      └───────┘");
}

// A record stored by hand may hold fewer qubits or angles than its kind uses; it gets no column
// (the diagram is that of the valid gates around it) instead of reading past its lists.
TEST(CircuitPrint, ShortRecordsGetNoColumn) {
    // The result should look as if the short record were absent: two X gates in adjacent columns.
    Circuit expected(3);
    expected.x(0);
    expected.x(0);
    // Each record lacks a qubit or angle its kind uses, such as crz with no angle or u with two of
    // three. The last record has a full list but an unknown kind.
    const std::vector<Gate> short_records = {
        record(GateKind::h, {}),
        record(GateKind::rx, {0}),
        record(GateKind::u, {0}, {1.0, 2.0}),
        record(GateKind::cx, {0}),
        record(GateKind::crz, {0, 1}),
        record(GateKind::cu, {0, 1}, {1.0}),
        record(GateKind::cp, {0, 1}),
        record(GateKind::ccx, {0, 1}),
        record(GateKind::cswap, {2}),
        record(GateKind::measure, {}),
        record(static_cast<GateKind>(1000), {0, 1, 2}, {1.0}),
    };
    for (const Gate& bad : short_records) {
        Circuit c(3);
        c.x(0);
        // The bad record is put between the two X gates; if it took a column, they would no longer
        // be adjacent.
        c.add(bad);
        c.x(0);
        EXPECT_EQ(c.print(), expected.print()) << "kind " << static_cast<unsigned>(bad.kind);
    }
}

// Every row of a diagram has the same display width, whatever gates it holds: a check over random
// circuits of every kind, independent of the exact glyphs.
TEST(CircuitPrint, RowsOfRandomCircuitsAreEquallyWide) {
    // A fixed seed makes the 200 random circuits the same on every run.
    std::mt19937 engine(12345);
    for (int round = 0; round < 200; ++round) {
        const std::size_t n = 1 + engine() % 5;
        Circuit c(n);
        std::vector<std::size_t> order(n);
        for (std::size_t i = 0; i < n; ++i) order[i] = i;
        const double angle = std::uniform_real_distribution<double>(-7.0, 7.0)(engine);
        for (int g = 0, count = static_cast<int>(engine() % 8); g < count; ++g) {
            std::shuffle(order.begin(), order.end(), engine);
            // Kind values 0 to 27 are drawn; arity is derived from the value, and kinds whose
            // arity exceeds n are skipped.
            const auto kind = static_cast<GateKind>(engine() % 28);
            const auto k = static_cast<unsigned>(kind);
            const std::size_t arity = k == 22 || k == 23 ? 3 : k >= 12 && k <= 21 ? 2 : 1;
            if (kind == GateKind::measure) {
                c.measure(order[0], engine() % 20);
            } else if (kind == GateKind::block || kind == GateKind::barrier) {
                // The first 0 to n entries of the shuffled order are used, so zero-qubit blocks
                // and barriers come up too.
                const std::vector<std::size_t> qubits(order.begin(), order.begin() + engine() % (n + 1));
                if (kind == GateKind::block) c.append(Circuit(qubits.size()), qubits, "");
                if (kind == GateKind::barrier) c.barrier(qubits, "");
            } else if (kind == GateKind::probe) {
                c.probe();
            } else if (arity <= n) {
                // Three angles are always supplied, so no kind is short of parameters and skipped
                // for that reason.
                c.add(record(kind, std::vector<std::size_t>(order.begin(), order.begin() + arity),
                             {angle, -angle, 2 * angle}));
            }
        }
        const std::vector<std::string> lines = lines_of(c.print());
        // No barrier has a label, so the rows come first; the probe lines may follow.
        const std::size_t rows = c.n_clbits() > 0 ? 2 * n + 3 : 2 * n + 1;
        ASSERT_TRUE(lines.size() == rows || lines.size() == rows + 2) << c.print();
        for (std::size_t r = 0; r < rows; ++r) {
            // Widths are compared in display characters, so multi-byte glyphs such as ═ and ░
            // count as one each.
            EXPECT_EQ(label_width(lines[r]), label_width(lines[0])) << c.print();
        }
    }
}

TEST(AngleLabel, Examples) {
    // Magnitudes of 1e-13 become "0" while 1e-12 is kept. Values within tolerance of a π fraction
    // take that form, so pi + 1e-10 is "π". π/12 and 5π/11 are fractions while π/13 falls back to
    // %g digits.
    const std::vector<std::pair<double, std::string>> cases = {
        {0.0, "0"},
        {1e-13, "0"},
        {-1e-13, "0"},
        {1e-12, "1e-12"},
        {1e-10, "1e-10"},
        {pi, "π"},
        {-pi, "-π"},
        {pi + 1e-10, "π"},
        {pi / 2, "π/2"},
        {3 * pi / 4, "3π/4"},
        {3 * pi / 2, "3π/2"},
        {-pi / 4, "-π/4"},
        {-2 * pi / 3, "-2π/3"},
        {2 * pi, "2π"},
        {7 * pi / 2, "7π/2"},
        {pi / 12, "π/12"},
        {5 * pi / 11, "5π/11"},
        {pi / 13, "0.241661"},
        {0.3, "0.3"},
        {1.234567, "1.23457"},
        {100.0, "100"},
        {0.00001, "1e-05"},
        {123456789.0, "1.23457e+08"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& [x, expected] : cases) EXPECT_EQ(angle_label(x), expected) << x;
}

TEST(LabelWidth, CountsCharacters) {
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        {"", 0}, {"abc", 3}, {"π", 1}, {"S†", 2}, {"Rx(π/2)", 7}, {"░─", 2},
    };
    // These count characters, not bytes: "π", "†", "░" and "─" are each multi-byte but width 1.
    for (const auto& [s, width] : cases) EXPECT_EQ(label_width(s), width) << s;
}

State state_of(std::vector<std::complex<double>> amplitudes) { return State{std::move(amplitudes)}; }

// Each case is a one-amplitude state, which has zero index bits and so prints the prefix "|⟩: ".
TEST(StatePrint, AmplitudeTexts) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A zero part is omitted, even -0.0, so {-0.0, 0.5} is "0.5i". A negative imaginary part gives
    // " - ". Tiny values like 1e-17 are printed as they are, not rounded to zero, and a NaN part
    // is always written.
    const std::vector<std::pair<std::complex<double>, std::string>> cases = {
        {{1, 0}, "1"},
        {{0, 0}, "0"},
        {{0.7071067811865476, 0}, "0.707107"},
        {{0, -0.7071067811865476}, "-0.707107i"},
        {{0.5, 0.5}, "0.5 + 0.5i"},
        {{-0.5, -0.25}, "-0.5 - 0.25i"},
        {{1e-17, 0}, "1e-17"},
        {{-0.0, 0.5}, "0.5i"},
        {{0.5, -0.0}, "0.5"},
        {{0, -1}, "-1i"},
        {{2, -1}, "2 - 1i"},
        {{123456789, 1e-5}, "1.23457e+08 + 1e-05i"},
        {{nan, 0}, "nan"},
        {{0.5, nan}, "0.5 + nani"},
        {{nan, 0.5}, "nan + 0.5i"},
    };
    for (const auto& [amplitude, expected] : cases) {
        EXPECT_EQ(state_of({amplitude}).print(), "|⟩: " + expected + "\n") << expected;
    }
}

TEST(StatePrint, WholeStates) {
    const double r = 0.7071067811865476;
    // zero_state(3) holds 8 amplitudes. Index 1 prints as |001⟩ and index 4 as |100⟩, so the
    // highest bit comes first.
    State three = vorn::zero_state(3);
    three.amplitudes[0] = 0;
    three.amplitudes[1] = 0.6;
    three.amplitudes[4] = {0, 0.8};
    // An empty state prints nothing. Three amplitudes take the 2 bits of 4, and five amplitudes
    // take the 3 bits of 8.
    const std::vector<std::pair<State, std::string>> cases = {
        {state_of({r, 0, 0, r}), "|00⟩: 0.707107\n|01⟩: 0\n|10⟩: 0\n|11⟩: 0.707107\n"},
        {state_of({{0.5, 0.5}, {-0.5, -0.25}, 0, 1e-17}),
         "|00⟩: 0.5 + 0.5i\n|01⟩: -0.5 - 0.25i\n|10⟩: 0\n|11⟩: 1e-17\n"},
        {state_of({}), ""},
        {state_of({1}), "|⟩: 1\n"},
        {state_of({0, 1}), "|0⟩: 0\n|1⟩: 1\n"},
        {three, "|000⟩: 0\n|001⟩: 0.6\n|010⟩: 0\n|011⟩: 0\n|100⟩: 0.8i\n|101⟩: 0\n|110⟩: 0\n|111⟩: 0\n"},
        // Counts that are not powers of two take the bits of the next power.
        {state_of({1, 0, 0}), "|00⟩: 1\n|01⟩: 0\n|10⟩: 0\n"},
        {state_of({1, 0, 0, 0, 2}), "|000⟩: 1\n|001⟩: 0\n|010⟩: 0\n|011⟩: 0\n|100⟩: 2\n"},
    };
    for (const auto& [state, expected] : cases) EXPECT_EQ(state.print(), expected);
}

// The numbers follow printf's "%g": checked against it on values spread over many magnitudes.
TEST(StatePrint, NumbersMatchPrintfGeneralFormat) {
    std::mt19937 engine(7);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    // Exponents from -20 to 20 reach both the fixed and the scientific branches of "%g".
    std::uniform_int_distribution<int> exponent(-20, 20);
    for (int i = 0; i < 500; ++i) {
        const double re = mantissa(engine) * std::pow(10.0, exponent(engine));
        // The imaginary part is kept non-negative so the expected text always has the " + " form;
        // printf would otherwise write "+ -x".
        const double im = std::fabs(mantissa(engine)) * std::pow(10.0, exponent(engine));
        char expected[128];
        std::snprintf(expected, sizeof expected, "|⟩: %g + %gi\n", re, im);
        EXPECT_EQ(state_of({{re, im}}).print(), expected);
    }
}

}  // namespace
