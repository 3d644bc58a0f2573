/*
 * Tests the reader and writer of the standard OpenQASM 2.0 dialect. read parses a text in that
 * dialect. records flattens the resulting circuit into one line per record, so each case compares
 * a single string. expect_same_state compares simulated amplitudes for writer round trips whose
 * angles are not bit-exact. The tests cover expression parsing, register broadcasting, aliases,
 * errors tagged with their line, bounds on expansion, and written definitions that must land on
 * the same state as the gates they define.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "circuit/gate_catalog.h"
#include "vorn/circuit.h"
#include "vorn/qasm.h"
#include "vorn/simulation.h"
#include "vorn/statevector.h"

namespace vorn {
namespace {

constexpr double pi = 3.141592653589793;
const std::string header = "OPENQASM 2.0;\ninclude \"qelib1.inc\";\n";

// Every read in this file goes through the standard dialect. Only the cross-check at the end of
// DefinitionsAreExactAndReadBack calls from_qasm with its default dialect.
Circuit read(const std::string& source) { return from_qasm(source, QasmDialect::Standard); }

// "kind q,q (a,a) ->c" per record, one per line: enough to compare what a text reads into.
std::string records(const Circuit& circuit) {
    // Angles go through the stream's default precision of six significant digits, so pi/2 prints
    // as 1.5708. The expected strings are written to that precision.
    std::ostringstream out;
    for (const DagNode& node : circuit.dag().nodes) {
        const Gate& g = node.gate;
        out << internal::gate_info(g.kind)->name;
        for (std::size_t i = 0; i < g.qubits.size(); ++i) out << (i == 0 ? " " : ",") << g.qubits[i];
        for (std::size_t i = 0; i < g.params.size(); ++i) out << (i == 0 ? " (" : ",") << g.params[i];
        if (!g.params.empty()) out << ")";
        // Only a measure shows its classical bit and only a block shows its label; the other kinds
        // show neither.
        if (g.kind == GateKind::measure) out << " ->" << g.clbit;
        if (g.kind == GateKind::block) out << " [" << g.label << "]";
        out << "\n";
    }
    return out.str();
}

// The test stops at a size mismatch, since indexing b past its end would follow. Otherwise each
// amplitude's complex difference must stay under the tolerance.
void expect_same_state(const State& a, const State& b, double tolerance) {
    ASSERT_EQ(a.amplitudes.size(), b.amplitudes.size());
    for (std::size_t i = 0; i < a.amplitudes.size(); ++i)
        EXPECT_LT(std::abs(a.amplitudes[i] - b.amplitudes[i]), tolerance) << "amplitude " << i;
}

TEST(QasmStandardReader, ReadsTheLanguage) {
    // Worked numbers: -2^2 is -(2^2) = -4. 2^3^2/256 is 2^9/256 = 512/256 = 2. u2(2,3) reads as
    // u(pi/2,2,3), printed 1.5708. u0(5) reads as id.
    const struct {
        const char* name;
        std::string source;
        std::string expected;
    } cases[] = {
        {"nested parentheses and unary minus",
         header + "qreg q[1];\nrz(-(pi/2)) q[0];\nrz((pi/2) - 0.5) q[0];", "rz 0 (-1.5708)\nrz 0 (1.0708)\n"},
        {"powers bind tighter than unary minus, right to left",
         header + "qreg q[1];\nrx(-2^2) q[0];\nrx(2^3^2/256) q[0];\nrx(2^-1) q[0];",
         "rx 0 (-4)\nrx 0 (2)\nrx 0 (0.5)\n"},
        {"functions", header + "qreg q[1];\nrz(sin(pi/2) + cos(0) + tan(0) + exp(0) + ln(1) + sqrt(4)) q[0];",
         "rz 0 (5)\n"},
        {"whole registers of one size pair up", header + "qreg a[2];\nqreg b[2];\ncx a,b;",
         "cx 0,2\ncx 1,3\n"},
        {"a single qubit beside a register repeats", header + "qreg a[1];\nqreg b[3];\ncx a[0],b;",
         "cx 0,1\ncx 0,2\ncx 0,3\n"},
        {"measure and barrier broadcast",
         header + "qreg q[2];\ncreg c[2];\nh q;\nbarrier q;\nmeasure q -> c;",
         "h 0\nh 1\nbarrier 0,1\nmeasure 0 ->0\nmeasure 1 ->1\n"},
        {"a barrier lists each qubit once", header + "qreg a[2];\nqreg b[1];\nbarrier b, a, a[1], b[0];",
         "barrier 2,0,1\n"},
        {"aliases map onto the same matrices",
         header +
             "qreg q[2];\nU(1,2,3) q[0];\nu3(1,2,3) q[0];\nu2(2,3) q[0];\nu1(3) q[0];\np(3) q[0];\n"
             "u0(5) q[0];\nCX q[0],q[1];\ncu1(3) q[0],q[1];\ncu3(1,2,3) q[0],q[1];\ncu(1,2,3,4) q[0],q[1];",
         "u 0 (1,2,3)\nu 0 (1,2,3)\nu 0 (1.5708,2,3)\nu 0 (0,0,3)\nu 0 (0,0,3)\nid 0\ncx 0,1\ncp 0,1 (3)\n"
         "cu 0,1 (1,2,3)\ncu4 0,1 (1,2,3,4)\n"},
        {"later library gates",
         header + "qreg q[5];\nsx q[0];\nsxdg q[1];\nrzz(1) q[0],q[1];\nc4x q[0],q[1],q[2],q[3],q[4];",
         "sx 0\nsxdg 1\nrzz 0,1 (1)\nc4x 0,1,2,3,4\n"},
        {"a definition of a later library gate is the library gate",
         header +
             "gate sx a { sdg a; h a; sdg a; }\ngate rzz(t) a,b { cx a,b; rz(t) b; cx a,b; }\nqreg q[2];\n"
             "sx q[1];\nrzz(1) q[0],q[1];",
         "sx 1\nrzz 0,1 (1)\n"},
        {"user gates become blocks, broadcast over registers",
         header + "gate g(t) a, b { rx(t) a; barrier a, b; cx a, b; }\nqreg q[2];\nqreg r[2];\ng(1) q, r;",
         "block 0,2 [g]\nblock 1,3 [g]\n"},
        {"a measured qubit may be measured again",
         header + "qreg q[1];\ncreg c[2];\nmeasure q[0] -> c[0];\nmeasure q[0] -> c[1];",
         "measure 0 ->0\nmeasure 0 ->1\n"},
        {"comments, and no version line",
         "// a file\ninclude \"qelib1.inc\"; /* two\nlines */ qreg q[1]; id q[0];", "id 0\n"},
    };
    // The whole text is compared, so both the order and the count of records must match.
    for (const auto& c : cases) EXPECT_EQ(records(read(c.source)), c.expected) << c.name;
    // Without the include only U, CX and the file's own gates are known.
    const Circuit own =
        read("OPENQASM 2.0;\ngate h a { U(pi/2,0,pi) a; }\nqreg q[2];\nh q[0];\nCX q[0],q[1];");
    // Without the include, h is the file's own gate and becomes a block. Its body holds
    // U(pi/2,0,pi), which prints as 1.5708 and 3.14159.
    EXPECT_EQ(records(own), "block 0 [h]\ncx 0,1\n");
    EXPECT_EQ(records(*own.dag().nodes[0].gate.sub), "u 0 (1.5708,0,3.14159)\n");
}

// Line numbers count from 1 and include the header's two lines. A source that reads without error
// fails the test through ADD_FAILURE.
TEST(QasmStandardReader, ReportsErrorsWithTheirLine) {
    const struct {
        std::string source;
        std::string message;
    } cases[] = {
        {header + "qreg q[1];\nfoo q[0];", "qasm: line 4: unknown gate: foo"},
        {"qreg q[1];\nh q[0];",
         "qasm: line 2: unknown gate: h (the standard gates need include \"qelib1.inc\";)"},
        {header + "qreg q[2];\nh q[0]\ncx q[0],q[1];",
         "qasm: line 4: missing ';' after the arguments of h, found 'cx'"},
        {header + "qreg q[2];\nh q[0;", "qasm: line 4: missing ']' after the index of q, found ';'"},
        {header + "qreg q[2];\nrz(pi q[0];",
         "qasm: line 4: missing ')' to close the parameters of rz, found 'q'"},
        {header + "qreg q[2];\nrz((pi q[0];",
         "qasm: line 4: missing ')' to close '(' in an expression, found 'q'"},
        {header + "qreg q[2]\nh q[0];", "qasm: line 3: missing ';' after the declaration of q, found 'h'"},
        {header + "include \"extra.inc\";",
         "qasm: line 3: cannot include \"extra.inc\": only \"qelib1.inc\" is known, and no file is ever "
         "read"},
        {header + "opaque magic(t) a;\nqreg q[1];\nmagic(1) q[0];",
         "qasm: line 5: opaque gate magic has no definition to simulate"},
        {header + "qreg a[2];\nqreg b[3];\ncx a,b;",
         "qasm: line 5: cx: registers of different sizes: a has 2 bits, b has 3 bits"},
        {header + "qreg q[2];\ncreg c[1];\nmeasure q -> c[0];",
         "qasm: line 5: measure q -> c[0]: a register must be measured into a register, a qubit into a bit"},
        {header + "qreg q[2];\ncx q[0],q[0];", "qasm: line 4: cx uses qubit q[0] more than once"},
        {header + "qreg q[2];\ncx q[0];", "qasm: line 4: cx takes 2 qubits, got 1"},
        {header + "qreg q[2];\nrz q[0];", "qasm: line 4: rz takes 1 parameter, got 0"},
        {header + "qreg q[2];\nh q[2];", "qasm: line 4: index out of range: q[2] (q has 2 bits)"},
        {header + "qreg q[2];\nh r[0];", "qasm: line 4: unknown quantum register: r"},
        {header + "qreg q[2];\nqreg q[1];", "qasm: line 4: register q is already declared"},
        {header + "gate h a { x a; }", "qasm: line 3: gate h is already defined by qelib1.inc"},
        {header + "gate sx(t) a { x a; }",
         "qasm: line 3: gate sx differs from the standard sx (0 parameters, 1 qubit)"},
        {header + "gate g a { g a; }", "qasm: line 3: unknown gate: g"},
        {header + "gate g a { x b; }", "qasm: line 3: g has no qubit named b"},
        {header + "gate g a { measure a -> c[0]; }", "qasm: line 3: measure is not allowed in the body of g"},
        {header + "gate g a {\n x a;\n", "qasm: line 3: missing '}' to close the body of g"},
        {header + "qreg q[1];\nrx(theta) q[0];", "qasm: line 4: unknown identifier in expression: theta"},
        {header + "qreg q[1];\nrx(1/0) q[0];", "qasm: line 4: angle is not a finite number"},
        {"OPENQASM 3.0;", "qasm: line 1: unsupported OpenQASM version 3.0 (this reader reads 2.0)"},
        {header + "qreg q[1];\nh q[0]; $", "qasm: line 4: unexpected character '$'"},
        {header + "qreg q[99999999999999999999];",
         "qasm: line 3: a register size too large: 99999999999999999999"},
        {header + "qreg q[1];\nrx(" + std::string(300, '(') + "1" + std::string(300, ')') + ") q[0];",
         "qasm: line 4: expression nested more than 256 levels deep"},
    };
    // Each source must throw a runtime_error whose text equals the message exactly.
    for (const auto& c : cases) {
        try {
            read(c.source);
            ADD_FAILURE() << "no error for:\n" << c.source;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), c.message) << c.source;
        }
    }
}

// Gate definitions that call the one before many times grow exponentially; the reader stops.
TEST(QasmStandardReader, BoundsTheExpansion) {
    // g0 is one x, and each later g calls the one before it 16 times. g11 therefore stands for
    // 16^11 = 2^44 x gates, far past the bound of 4194304 = 2^22 seen below. Only the start of the
    // message is checked.
    std::string source = header + "gate g0 a { x a; }\n";
    for (int i = 1; i < 12; ++i) {
        source += "gate g" + std::to_string(i) + " a {";
        for (int call = 0; call < 16; ++call) source += " g" + std::to_string(i - 1) + " a;";
        source += " }\n";
    }
    source += "qreg q[1];\ng11 q[0];";
    try {
        read(source);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("expands to more than"), std::string::npos) << error.what();
    }
}

// Whole-register arguments cost what they stand for, counted before anything is listed: a barrier
// one per qubit of its registers, a broadcast its applications times its qubits.
TEST(QasmStandardReader, WholeRegistersCountTowardTheExpansion) {
    const struct {
        std::string source;
        std::string message;
    } cases[] = {
        {header + "qreg q[4194303];\nbarrier q;\nbarrier q[0];",
         "qasm: line 5: the file expands to more than 4194304 instructions"},
        {header + "qreg q[4194305];\nbarrier q;",
         "qasm: line 4: barrier over 4194305 qubits expands the file beyond 4194304 instructions"},
        {header + "qreg a[3];\nqreg q[2100000];\nbarrier a;\nbarrier q, a, q;",
         "qasm: line 6: barrier over 4200003 qubits expands the file beyond 4194304 instructions"},
        {header + "qreg a[1500000];\nqreg b[1500000];\nqreg c[1500000];\nccx a, b, c;",
         "qasm: line 6: ccx broadcast to 1500000 applications of 3 qubits expands the file beyond 4194304 "
         "instructions"},
        {header + "qreg a[2100000];\nqreg b[1];\ncx a, b[0];",
         "qasm: line 5: cx broadcast to 2100000 applications of 2 qubits expands the file beyond 4194304 "
         "instructions"},
    };
    for (const auto& c : cases) {
        try {
            read(c.source);
            ADD_FAILURE() << "no error for:\n" << c.source;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), c.message) << c.source;
        }
    }
    // Within the bound: each qubit once, in the order first listed.
    const Circuit c = read(header + "qreg a[3];\nqreg q[300000];\nbarrier q[7], a, q, a[1];\ncx a, q[0];");
    const std::vector<std::size_t>& listed = c.dag().nodes.at(0).gate.qubits;
    ASSERT_EQ(listed.size(), 300003u);
    EXPECT_EQ((std::vector<std::size_t>(listed.begin(), listed.begin() + 6)),
              (std::vector<std::size_t>{10, 0, 1, 2, 3, 4}));
    EXPECT_EQ(listed.back(), 300002u);
    EXPECT_EQ(c.dag().nodes.size(), 4u);
}

// Only kinds with a matrix are placed, one record each, and cu4 is placed only when with_cu4 is
// set. Each record takes the first qubits of a shuffled list of the five, up to its arity, and
// angles drawn uniformly from [-4, 4).
Circuit every_gate_circuit(std::mt19937& engine, bool with_cu4) {
    std::uniform_real_distribution<double> angle(-4.0, 4.0);
    Circuit c(5);
    for (std::uint32_t k = 0; k < internal::kind_count; ++k) {
        const internal::GateInfo& info = *internal::gate_info(static_cast<GateKind>(k));
        if (info.matrix == nullptr || (info.kind == GateKind::cu4 && !with_cu4)) continue;
        std::vector<std::size_t> qubits = {3, 0, 4, 1, 2};
        std::shuffle(qubits.begin(), qubits.end(), engine);
        qubits.resize(info.n_qubits);
        Gate gate{info.kind, qubits, "", nullptr, 0, {}};
        for (std::size_t i = 0; i < info.n_angles; ++i) gate.params.push_back(angle(engine));
        c.add(gate);
    }
    return c;
}

// The standard text reads back into the same kinds (angles to 15 digits), and every definition the
// writer adds is the gate itself: the library's own reader, which does not know most later gate
// names, runs the written definitions as blocks and must land on the same state (it reads "cu" as
// the three-angle gate, so that one is left out of its check).
TEST(QasmStandardWriter, DefinitionsAreExactAndReadBack) {
    // One engine serves all six trials, so each trial draws fresh qubits and angles. Even trials
    // include cu4 and odd trials leave it out.
    std::mt19937 engine(5);
    for (int trial = 0; trial < 6; ++trial) {
        const bool with_cu4 = trial % 2 == 0;
        Circuit c = every_gate_circuit(engine, with_cu4);
        Circuit inner(2, "inner");
        inner.sx(0);
        inner.rzz(0, 1, 0.25);
        // The label is not a plain name, and the text must define it as my_block_, which the check
        // below looks for.
        c.append(inner, {4, 1}, "my block!");
        c.measure(2, 0);
        const std::string text = to_qasm(c, QasmDialect::Standard);
        const Circuit back = read(text);
        // A count mismatch stops the trial before the per-record loop indexes c past its end.
        ASSERT_EQ(back.dag().nodes.size(), c.dag().nodes.size());
        for (std::size_t i = 0; i < back.dag().nodes.size(); ++i)
            EXPECT_EQ(back.dag().nodes[i].gate.kind, c.dag().nodes[i].gate.kind) << i;
        EXPECT_EQ(back.dag().nodes.back().gate.kind, GateKind::measure);
        EXPECT_NE(text.find("gate my_block_ q0,q1 {"), std::string::npos) << text;
        // The tolerance allows for angles the standard text carries to 15 digits rather than
        // exactly.
        expect_same_state(run(back), run(c), 1e-12);
        // Only the odd trials, which have no cu4, also go through the default reader, because that
        // reader takes cu as the three-angle gate.
        if (!with_cu4) expect_same_state(run(from_qasm(text)), run(c), 1e-12);
    }
}

// The block that measures is written in place as its statements. The empty block, the empty
// barrier and the probe leave no text, and creg c[1] is sized by the one measurement written in
// place.
TEST(QasmStandardWriter, WritesWhatTheLanguageCannotDefineInPlace) {
    Circuit measured(1, "m");
    measured.h(0);
    measured.measure(0, 0);
    Circuit empty(0, "nothing");
    Circuit c(2);
    c.append(measured, {1}, "m");
    c.append(empty, {}, "nothing");
    c.barrier(std::vector<std::size_t>{}, "");
    c.probe("p");
    // The register covers the bits of measurements written in place.
    EXPECT_EQ(to_qasm(c, QasmDialect::Standard),
              header + "qreg q[2];\ncreg c[1];\nh q[1];\nmeasure q[1] -> c[0];\n");
    // The default dialect is checked to produce the same text as an explicit Vorn for this
    // circuit.
    EXPECT_EQ(to_qasm(c, QasmDialect::Vorn), to_qasm(c));
}

}  // namespace
}  // namespace vorn
