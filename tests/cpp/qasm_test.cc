/*
 * Tests the OpenQASM 2 writer and reader: to_qasm turns a Circuit's DAG into text, from_qasm
 * parses text into a Circuit, and the internal helpers for formatting and evaluating angles,
 * stripping comments, cutting statements and parsing gate definitions are also called directly.
 * The helpers at the top flatten a circuit's nodes into comparable Shape records and check both
 * the exception type and its exact message, because many cases pin both. Writer tests fix the
 * exact emitted text, including how block definitions are named and shared. Reader tests fix which
 * error is reported first. Round-trip tests write random circuits, read them back and compare.
 * Further tests bound nesting depth and the total expansion of gate calls and whole-register
 * operands.
 */
#include "vorn/qasm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "qasm/angle_expression.h"
#include "qasm/vorn/reader.h"
#include "qasm/writer.h"
#include "test_support.h"
#include "vorn/circuit.h"

namespace vorn {
namespace {

// The writer is expected to turn rational multiples of this value back into symbolic text such as
// 3*pi/4.
constexpr double pi = 3.141592653589793;
// Every to_qasm output starts with these two lines, so expected texts are built as header plus
// body.
const std::string header = "OPENQASM 2.0;\ninclude \"qelib1.inc\";\n";

// Reader and angle errors surface as std::runtime_error. Failures from std::stoul and refusals
// from the circuit builder surface as invalid_argument or out_of_range.
enum class Fails { qasm, invalid_argument, out_of_range };

// Runs `action` and checks the exact exception type and message.
void expect_failure(const std::function<void()>& action, Fails type, const std::string& message) {
    // The three caught types are unrelated in the standard hierarchy, so their order does not
    // matter. Any other exception type escapes this helper.
    try {
        action();
        // Reaching this line means the action returned normally.
        ADD_FAILURE() << "no exception, expected: " << message;
    } catch (const std::invalid_argument& error) {
        // The message is streamed with the type check, so a wrong exception type still shows what
        // it carried.
        EXPECT_EQ(type, Fails::invalid_argument) << error.what();
        EXPECT_EQ(error.what(), message);
    } catch (const std::out_of_range& error) {
        EXPECT_EQ(type, Fails::out_of_range) << error.what();
        EXPECT_EQ(error.what(), message);
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(type, Fails::qasm) << error.what();
        EXPECT_EQ(error.what(), message);
    }
}

// One gate's comparable fields. The sub-circuit pointer is left out, so nested blocks are checked
// separately through sub_of.
struct Shape {
    GateKind kind;
    std::vector<std::size_t> qubits;
    std::vector<double> params;
    std::size_t clbit;
    std::string label;
};

// Walks dag().nodes in stored order, which the tests compare against the order in which gates were
// added or read.
std::vector<Shape> shapes(const Circuit& circuit) {
    std::vector<Shape> result;
    for (const DagNode& node : circuit.dag().nodes) {
        const Gate& g = node.gate;
        result.push_back({g.kind, g.qubits, g.params, g.clbit, g.label});
    }
    return result;
}

// at() throws std::out_of_range for a bad node index. The node must be a block whose sub is set,
// because it is dereferenced.
const Circuit& sub_of(const Circuit& circuit, std::size_t node) {
    return *circuit.dag().nodes.at(node).gate.sub;
}

using test_support::record;

// ---------------------------------------------------------------------------------------------
// Writer

TEST(QasmWriter, WritesTheReferenceCircuit) {
    Circuit circuit(2);
    circuit.h(0);
    circuit.cx(0, 1);
    circuit.rz(1, pi / 4);
    Circuit bell(2);
    bell.h(0);
    bell.cx(0, 1);
    // Appending a labelled circuit makes a block. The writer emits its definition, with formal
    // qubits q0,q1, before the register declarations.
    circuit.append(bell, {0, 1}, "bell");
    // Measuring into bit 0 makes the writer declare creg c[1]. A circuit without measurements gets
    // no creg line.
    circuit.measure(1, 0);
    EXPECT_EQ(to_qasm(circuit), header +
                                    "gate bell q0,q1 {\n  h q0;\n  cx q0,q1;\n}\n"
                                    "qreg q[2];\ncreg c[1];\n"
                                    "h q[0];\ncx q[0],q[1];\nrz(pi/4) q[1];\nbell q[0],q[1];\n"
                                    "measure q[1] -> c[0];\n");
}

TEST(QasmWriter, WritesEveryKind) {
    Circuit c(3);
    // The comma operator just chains the calls; each adds one gate in order.
    c.h(0), c.x(1), c.y(2), c.z(0), c.s(1), c.sdg(2), c.t(0), c.tdg(1);
    // u takes the qubit first and then three angles, and is written as U(1,2,3). cu below is
    // written as cu3.
    c.rx(0, pi), c.ry(1, -pi / 2), c.rz(2, 0.5), c.u(0, 1, 2, 3);
    c.ch(0, 1), c.cx(1, 2), c.cy(2, 0), c.cz(0, 2);
    c.crx(0, 1, 0.25), c.cry(1, 0, 3 * pi / 4), c.crz(2, 1, 2 * pi), c.cu(1, 2, 0.1, 0.2, 0.3);
    c.cp(0, 2, 7 * pi / 6), c.swap(2, 0), c.ccx(2, 0, 1), c.cswap(1, 2, 0);
    // Measuring into bit 4 gives creg c[5]. The barrier label is not written, an empty barrier
    // comes out as "barrier ;", and the probe writes nothing.
    c.measure(2, 4), c.barrier({2, 0}, "ignored"), c.barrier({}, ""), c.probe("p");
    EXPECT_EQ(to_qasm(c), header +
                              "qreg q[3];\ncreg c[5];\n"
                              "h q[0];\nx q[1];\ny q[2];\nz q[0];\ns q[1];\nsdg q[2];\nt q[0];\ntdg q[1];\n"
                              "rx(pi) q[0];\nry(-pi/2) q[1];\nrz(0.5) q[2];\nU(1,2,3) q[0];\n"
                              "ch q[0],q[1];\ncx q[1],q[2];\ncy q[2],q[0];\ncz q[0],q[2];\n"
                              "crx(0.25) q[0],q[1];\ncry(3*pi/4) q[1],q[0];\ncrz(2*pi) q[2],q[1];\n"
                              "cu3(0.1,0.2,0.3) q[1],q[2];\ncp(7*pi/6) q[0],q[2];\nswap q[2],q[0];\n"
                              "ccx q[2],q[0],q[1];\ncswap q[1],q[2],q[0];\n"
                              "measure q[2] -> c[4];\nbarrier q[2],q[0];\nbarrier ;\n");
}

TEST(QasmWriter, RegistersAndProbes) {
    // A zero-qubit circuit still declares qreg q[0] and writes no creg.
    EXPECT_EQ(to_qasm(Circuit(0)), header + "qreg q[0];\n");
    Circuit probes(2);
    // Probes write no text, whether or not they are named.
    probes.probe();
    probes.probe("x");
    EXPECT_EQ(to_qasm(probes), header + "qreg q[2];\n");
    Circuit wide(1);
    wide.measure(0, 2);  // three classical bits whatever the measurements use
    EXPECT_EQ(to_qasm(wide), header + "qreg q[1];\ncreg c[3];\nmeasure q[0] -> c[2];\n");
}

TEST(QasmWriter, FormatsAngles) {
    const struct {
        double radians;
        const char* text;
    } cases[] = {
        {pi, "pi"},
        {-pi / 2, "-pi/2"},
        {3 * pi / 4, "3*pi/4"},
        {2 * pi, "2*pi"},
        {7 * pi / 6, "7*pi/6"},
        {pi / 12, "pi/12"},
        {-5 * pi / 12, "-5*pi/12"},
        {pi / 13, "0.241660973353061"},
        {0.5, "0.5"},
        {1, "1"},
        {1e-10, "1e-10"},
        {1e-12, "1e-12"},  // the threshold itself is not zero
        {1e-13, "0"},
        {-1e-13, "0"},
        {pi / 2 + 1e-10, "pi/2"},
        {pi / 2 + 1e-8, "1.5707963367949"},  // no trailing zeros
        {123456.789, "123456.789"},
        {1e20, "1e+20"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    // The cases show the rule. Multiples of pi/12 are written with pi, and pi/13 is not. Other
    // values are written with up to 15 significant digits and no trailing zeros. A magnitude below
    // 1e-12 prints as 0. A value 1e-10 away from pi/2 still snaps to pi/2, but one 1e-8 away does
    // not.
    for (const auto& c : cases) EXPECT_EQ(internal::format_angle(c.radians), c.text) << c.radians;
}

// Builds a one-qubit circuit holding a single rx(angle) or a single x. The angle is ignored for x,
// and any other kind gives an empty circuit.
Circuit one_gate(GateKind kind, double angle) {
    Circuit c(1);
    if (kind == GateKind::rx) c.rx(0, angle);
    if (kind == GateKind::x) c.x(0);
    return c;
}

TEST(QasmWriter, NamesDistinctBlocksOfOneLabel) {
    Circuit c(2);
    c.append(one_gate(GateKind::rx, 1), {0}, "g");
    c.append(one_gate(GateKind::rx, 1), {1}, "g");  // same content: same definition
    c.append(one_gate(GateKind::rx, 2), {0}, "g");
    c.append(one_gate(GateKind::x, 0), {1}, "g");
    Circuit two(2);
    two.rx(0, 1);
    c.append(two, {1, 0}, "g");  // same body text, other width
    // Blocks that share a label get one definition per distinct body and width. The first keeps
    // the label and later ones take _2, _3, _4 in order of first use. Two calls with the same
    // content both call g. The two-qubit block has the same body text as g but a different width,
    // so it becomes g_4.
    EXPECT_EQ(to_qasm(c), header +
                              "gate g q0 {\n  rx(1) q0;\n}\n"
                              "gate g_2 q0 {\n  rx(2) q0;\n}\n"
                              "gate g_3 q0 {\n  x q0;\n}\n"
                              "gate g_4 q0,q1 {\n  rx(1) q0;\n}\n"
                              "qreg q[2];\n"
                              "g q[0];\ng q[1];\ng_2 q[0];\ng_3 q[1];\ng_4 q[1],q[0];\n");
}

TEST(QasmWriter, TakesTheNextFreeNameAcrossLabels) {
    Circuit c(1);
    // The label g_2 takes that name first, so the second distinct g body cannot use it and becomes
    // g_3.
    c.append(one_gate(GateKind::x, 0), {0}, "g_2");
    c.append(one_gate(GateKind::rx, 1), {0}, "g");
    c.append(one_gate(GateKind::rx, 2), {0}, "g");
    // record builds a raw Gate for the given kind and qubits. An unlabelled block is written under
    // the name block.
    Gate unnamed = record(GateKind::block, {0});
    unnamed.sub = std::make_shared<const Circuit>(one_gate(GateKind::x, 0));
    c.add(unnamed);
    unnamed.sub = std::make_shared<const Circuit>(one_gate(GateKind::rx, 3));
    // The output has separate block and block_2 definitions, so the first added node keeps the x
    // sub-circuit after unnamed.sub is replaced.
    c.add(unnamed);
    const std::string text = to_qasm(c);
    // Only the definition sequence and the call sequence are pinned, each found anywhere in the
    // text.
    EXPECT_NE(
        text.find("gate g_2 q0 {\n  x q0;\n}\ngate g q0 {\n  rx(1) q0;\n}\ngate g_3 q0 {\n  rx(2) q0;\n}\n"
                  "gate block q0 {\n  x q0;\n}\ngate block_2 q0 {\n  rx(3) q0;\n}\n"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("g_2 q[0];\ng q[0];\ng_3 q[0];\nblock q[0];\nblock_2 q[0];\n"), std::string::npos);
}

TEST(QasmWriter, NestedBlocksAndBodiesTheReaderRefuses) {
    Circuit inner(2);
    inner.cx(1, 0);
    Circuit outer(3);
    outer.append(inner, {2, 0}, "inner");
    outer.measure(1, 3);
    outer.barrier({0, 1}, "");
    outer.probe();
    Circuit empty(0);
    Circuit c(3);
    c.append(outer, {0, 1, 2}, "outer");
    c.append(empty, {}, "nothing");
    // Inside a definition, measure keeps the global register c[3] and barrier keeps its qubits,
    // while the probe disappears. A zero-qubit block gets an empty definition and a call with no
    // operands. The reader refuses measure and barrier inside gate bodies (see
    // QasmDefinitions.ReportsEachError), which is where the test name comes from.
    EXPECT_EQ(to_qasm(c),
              header +
                  "gate inner q0,q1 {\n  cx q1,q0;\n}\n"
                  "gate outer q0,q1,q2 {\n  inner q2,q0;\n  measure q1 -> c[3];\n  barrier q0,q1;\n}\n"
                  "gate nothing {\n}\n"
                  "qreg q[3];\n"
                  "outer q[0],q[1],q[2];\nnothing;\n");
}

// Sixty levels of blocks that each hold the previous level twice: 2^60 block occurrences, one
// definition per level.
TEST(QasmWriter, WritesSharedBlocksOnce) {
    Circuit level(1);
    level.x(0);
    // Iteration k appends level k-1 twice. So iteration 1 defines d with body x, iteration 2
    // defines d_2 calling d twice, and iteration 60 defines d_60 calling d_59 twice.
    for (int i = 0; i < 60; ++i) {
        Circuit next(1);
        next.append(level, {0}, "d");
        next.append(level, {0}, "d");
        // The top-level circuit after the loop is level 60, which calls d_60 twice.
        level = next;
    }
    // Fully expanding 2^60 calls could not finish, so the test only passes if each level's
    // definition is written once.
    const std::string text = to_qasm(level);
    EXPECT_NE(text.find("gate d q0 {\n  x q0;\n}\ngate d_2 q0 {\n  d q0;\n  d q0;\n}\n"), std::string::npos);
    EXPECT_NE(text.find("gate d_60 q0 {\n  d_59 q0;\n  d_59 q0;\n}\nqreg q[1];\nd_60 q[0];\nd_60 q[0];\n"),
              std::string::npos);
}

TEST(QasmWriter, RefusesShortRecordsAndSkipsWhatHasNoText) {
    const struct {
        Gate gate;
        const char* message;
    } cases[] = {
        {record(GateKind::cx, {0}), "qasm: a cx gate needs 2 qubits, got 1"},
        {record(GateKind::u, {0}, {1, 2}), "qasm: a u gate needs 3 angles, got 2"},
        {record(GateKind::rz, {0}), "qasm: a rz gate needs 1 angles, got 0"},
        {record(GateKind::cswap, {0, 1}), "qasm: a cswap gate needs 3 qubits, got 2"},
        {record(GateKind::measure, {}), "qasm: a measure gate needs 1 qubits, got 0"},
    };
    for (const auto& c : cases) {
        Circuit circuit(3);
        circuit.add(c.gate);
        // The writer checks that each gate has as many qubits and angles as its kind needs. On a
        // shortfall it throws invalid_argument naming the kind and both counts, even though add
        // accepted the short record.
        expect_failure([&] { to_qasm(circuit); }, Fails::invalid_argument, c.message);
    }
    Circuit silent(1);
    silent.add(record(GateKind::block, {0}));  // no sub-circuit
    // A kind value outside the enumeration is skipped without error.
    silent.add(record(static_cast<GateKind>(1000), {0}));
    silent.add(record(GateKind::x, {0}, {5}));  // extra angles are not written
    EXPECT_EQ(to_qasm(silent), header + "qreg q[1];\nx q[0];\n");
}

// ---------------------------------------------------------------------------------------------
// Angle expressions

TEST(QasmAngle, EvaluatesTheGrammar) {
    // Identifiers resolve through these bindings, except that pi always means the constant, so the
    // pi entry has no effect.
    const internal::AngleVars vars{{"theta", 0.5}, {"pi", 1.0}, {"_x1", 2.0}};
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"pi/2", 1.5707963267948966},
        {"2*pi/3", 2.0943951023931953},
        {"1/2/2", 0.25},
        {"2-1-1", 0},
        {" pi ", pi},
        {"+pi", pi},
        {"++pi", pi},
        {"--pi", pi},
        {"-(1+2)", -3},
        {"-2*3", -6},
        {"2*-3", -6},
        {"1+2*3", 7},
        {"(1+2)*3", 9},
        {" ( 1 + 2 ) * 3 ", 9},
        {".5", 0.5},
        {"5.", 5},
        {"1e-3", 1e-3},
        {"0x10", 16},
        {"-3*theta", -1.5},
        {"pi", pi},  // a parameter named pi cannot shadow it
        {"_x1*theta", 1},
    };
    // The cases pin several rules. Binary operators are left-associative (1/2/2 is 0.25 and 2-1-1
    // is 0). Unary signs stack and bind tighter than *, so 2*-3 is -6. Hex and partial decimals
    // such as .5 and 5. are accepted. Comparisons are exact, so pi/2 must come out bit-for-bit
    // equal.
    for (const auto& c : cases) EXPECT_EQ(internal::eval_angle(c.text, &vars), c.value) << c.text;
    // Division follows IEEE arithmetic: 1/0 gives infinity and 0/0 gives NaN rather than an error.
    EXPECT_EQ(internal::eval_angle("1/0", nullptr), std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(internal::eval_angle("0/0", nullptr)));
}

TEST(QasmAngle, ReportsEachError) {
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"", "qasm: missing angle parameter"},
        {"   ", "qasm: missing angle parameter"},
        {"pi pi", "qasm: bad angle expression: pi pi"},
        {"2pi", "qasm: bad angle expression: 2pi"},
        {"pi^2", "qasm: bad angle expression: pi^2"},
        {"1)", "qasm: bad angle expression: 1)"},
        {"(pi", "qasm: missing ')' in angle: (pi"},
        {"(1 2)", "qasm: missing ')' in angle: (1 2)"},
        {"theta", "qasm: unknown identifier in angle: theta"},
        {"2*PI", "qasm: unknown identifier in angle: PI"},
        {"inf", "qasm: unknown identifier in angle: inf"},
        {"1e999", "qasm: bad angle: 1e999"},
        {"1e-999", "qasm: bad angle: 1e-999"},
        {"*2", "qasm: bad angle: *2"},
        {")", "qasm: bad angle: )"},
        {"+", "qasm: bad angle: +"},
        {"1+", "qasm: bad angle: 1+"},
        {" 2 - ", "qasm: bad angle:  2 - "},
    };
    for (const auto& c : cases) {
        // With no variable map, any identifier other than pi is unknown, and matching is
        // case-sensitive (PI fails). Blank text is a missing parameter, and leftover tokens give a
        // bad expression with the full text. A literal outside double range in either direction
        // (1e999, 1e-999) and an operand missing where one is needed both give "bad angle".
        expect_failure([&] { internal::eval_angle(c.text, nullptr); }, Fails::qasm, c.message);
    }
}

TEST(QasmAngle, BoundsTheNesting) {
    // The expected message below hard-codes 256, so this test assumes that value for the limit.
    const std::size_t limit = internal::max_angle_depth;
    const auto nested = [](const std::string& open, std::size_t n, const std::string& close) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) text += open;
        text += "1";
        for (std::size_t i = 0; i < n; ++i) text += close;
        return text;
    };
    // Exactly limit levels of parentheses are accepted.
    EXPECT_EQ(internal::eval_angle(nested("(", limit, ")"), nullptr), 1);
    // Unary signs count as nesting levels. 256 minus signs cancel in pairs, giving +1.
    EXPECT_EQ(internal::eval_angle(nested("-", limit, ""), nullptr), 1);
    // Each group "(-+" adds three levels, so limit/3 = 85 groups use 255 levels. The 85 minus
    // signs, an odd count, give -1.
    EXPECT_EQ(internal::eval_angle(nested("(-+", limit / 3, ")"), nullptr), -1);
    // Sequences at one level do not add up.
    std::string flat;
    // Each "(1)" opens and closes at the same level, so depth never exceeds one however long the
    // sum. 2560 terms of 1 plus a final 0 give 2560.
    for (std::size_t i = 0; i < 10 * limit; ++i) flat += "(1)+";
    EXPECT_EQ(internal::eval_angle(flat + "0", nullptr), 10.0 * limit);
    // One level past the limit is refused for parentheses, minus signs and plus signs alike. A
    // million levels are refused with the same message, which quotes the whole text.
    for (const std::string& text :
         {nested("(", limit + 1, ")"), nested("-", limit + 1, ""), nested("+", limit + 1, ""),
          nested("(", 1000000, ")"), nested("-", 1000000, "")}) {
        expect_failure([&] { internal::eval_angle(text, nullptr); }, Fails::qasm,
                       "qasm: angle expression nested more than 256 levels deep: " + text);
    }
}

TEST(QasmAngle, EvaluatesLists) {
    // Items are split on commas and blank items are dropped, so "pi, ,0" gives two values and " ,
    // ," gives none. An error in any item propagates.
    EXPECT_EQ(internal::eval_angle_list("pi, ,0", nullptr), (std::vector<double>{pi, 0}));
    EXPECT_TRUE(internal::eval_angle_list("", nullptr).empty());
    EXPECT_TRUE(internal::eval_angle_list(" , ,", nullptr).empty());
    expect_failure([] { internal::eval_angle_list("1, x", nullptr); }, Fails::qasm,
                   "qasm: unknown identifier in angle: x");
}

// ---------------------------------------------------------------------------------------------
// Reader

TEST(QasmReader, StripsCommentsAndCutsStatements) {
    const struct {
        const char* source;
        const char* cleaned;
    } comments[] = {
        {"a // b\nc", "a \nc"}, {"a // b", "a "},    {"h/*x*/2", "h2"}, {"a/**/b", "ab"},
        {"a/*/b*/c", "ac"},     {"a /* open", "a "}, {"a/b/", "a/b/"},  {"\"x//y\"", "\"x"},
    };
    for (const auto& c : comments) EXPECT_EQ(internal::strip_comments(c.source), c.cleaned) << c.source;

    using List = std::vector<std::string>;
    const struct {
        const char* text;
        List statements;
    } cuts[] = {
        {"a; b ;;c", {"a", "b", "c"}},
        {"gate g a { x a; y a; }; h q[0]", {"gate g a { x a; y a; }", "h q[0]"}},
        {"g a { { } } x", {"g a { { } }", "x"}},
        {"a } b; c", {"a }", "b", "c"}},
        {"gate g a { x a; h q", {"gate g a { x a; h q"}},
        {" \n ", {}},
    };
    // Text is cut at ';' only at brace depth zero. A '}' that returns to depth zero also ends a
    // statement, so the ';' after a gate body adds nothing. Statements are trimmed and empty ones
    // dropped. An unclosed brace keeps the rest as one statement.
    for (const auto& c : cuts) EXPECT_EQ(internal::split_statements(c.text), c.statements) << c.text;
}

TEST(QasmReader, ReadsRegistersGatesAndComments) {
    // The version and include lines are accepted whatever they say. h b[0] works before b is
    // declared because declarations are read first.
    const Circuit c = from_qasm(
        "OPENQASM 3.0;\ninclude \"other.inc\";\n"
        "h b[0]; // used before its declaration\n"
        "qreg a[2]; qreg b[3]; creg m[2]; creg c[4];\n"
        "cx a[1],b[0]; barrier a, b[1]; barrier;\n"
        "measure b[2] -> c[1]; /* a */ measure a[0]->m[1];\n"
        "x a[0]\ny a[1];\n"
        "id a[0]; u2(0,pi) a[0]; p(pi/4) a[1]; phase(1) a[1]; u1(2) a[1]; cu1(pi) a[0],a[1];\n"
        "u3(pi,,0,0) b[0]; U(1,2,3) b[1]; cu(1,2,3) b[2],b[1]; rx( - pi / 2 ) b[0];\n"
        "sdg  b[0] ; ccx b[0], b[1] ,b[2]; h b[1]");
    // Registers take consecutive qubits in declaration order: a is 0-1 and b is 2-4. So b[0] maps
    // to 2, and ccx b[0],b[1],b[2] maps to 2,3,4.
    EXPECT_EQ(c.n_qubits(), 5u);
    EXPECT_EQ(c.n_clbits(), 4u);  // the highest measured bit plus one, not the declared sizes
    EXPECT_TRUE(c.name().empty());
    // id a[0] produces no node, so the entry after x is u2. barrier a, b[1] expands a to 0,1 and
    // adds b[1] as 3.
    const std::vector<std::pair<GateKind, std::vector<std::size_t>>> expected = {
        {GateKind::h, {2}},      {GateKind::cx, {1, 2}},     {GateKind::barrier, {0, 1, 3}},
        {GateKind::barrier, {}}, {GateKind::measure, {4}},   {GateKind::measure, {0}},
        {GateKind::x, {0}},  // "x a[0]\ny a[1]" is one statement
        {GateKind::u, {0}},      {GateKind::u, {1}},         {GateKind::u, {1}},
        {GateKind::u, {1}},      {GateKind::cp, {0, 1}},     {GateKind::u, {2}},
        {GateKind::u, {3}},      {GateKind::cu, {4, 3}},     {GateKind::rx, {2}},
        {GateKind::sdg, {2}},    {GateKind::ccx, {2, 3, 4}}, {GateKind::h, {3}},
    };
    const std::vector<Shape> got = shapes(c);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].kind, expected[i].first) << i;
        EXPECT_EQ(got[i].qubits, expected[i].second) << i;
    }
    // m takes classical bits 0-1, so c[1] is bit 3. With 3 as the highest measured bit, n_clbits
    // is 4.
    EXPECT_EQ(got[4].clbit, 2 + 1u);
    EXPECT_EQ(got[5].clbit, 1u);
    // u2(0,pi) becomes u(pi/2, 0, pi).
    EXPECT_EQ(got[7].params, (std::vector<double>{pi / 2, 0, pi}));
    // p(pi/4) becomes u(0, 0, pi/4). phase and u1 in the next two nodes are read the same way.
    EXPECT_EQ(got[8].params, (std::vector<double>{0, 0, pi / 4}));
    // cu1(pi) is read as cp(pi).
    EXPECT_EQ(got[11].params, (std::vector<double>{pi}));
    // u3(pi,,0,0) has a blank item that the list evaluation drops, leaving three angles.
    EXPECT_EQ(got[12].params, (std::vector<double>{pi, 0, 0}));
    // Spaces inside the angle expression are allowed.
    EXPECT_EQ(got[15].params, (std::vector<double>{-pi / 2}));
}

TEST(QasmReader, ReportsEachError) {
    const struct {
        const char* source;
        Fails type;
        const char* message;
    } cases[] = {
        {"qreg q[2]; h q;", Fails::qasm, "qasm: expected indexed register, got: q"},
        {"qreg q[2]; creg c[1]; measure q -> c;", Fails::qasm, "qasm: expected indexed register, got: q"},
        {"qreg q[2]; h q]0[;", Fails::qasm, "qasm: expected indexed register, got: q]0["},
        {"qreg q[2]; creg c[2]; measure q[0] -> c[5];", Fails::qasm, "qasm: index out of range: c[5]"},
        {"qreg q[2]; h q[2];", Fails::qasm, "qasm: index out of range: q[2]"},
        {"qreg q[2]; h q[ 2 ]x;", Fails::qasm, "qasm: index out of range: q[ 2 ]x"},
        {"qreg q[2]; h r[0];", Fails::qasm, "qasm: unknown register: r"},
        {"qreg q[2]; measure q[0] -> c[0];", Fails::qasm, "qasm: unknown register: c"},
        {"qreg q[2]; barrier q[0], r;", Fails::qasm, "qasm: unknown register: r"},
        {"qreg q[2]; rx((pi)/2) q[0];", Fails::qasm, "qasm: unknown register: /2) q"},
        {"qreg q[2]; h q[x];", Fails::invalid_argument, "stoul"},
        {"qreg q[];", Fails::invalid_argument, "stoul"},
        {"qreg q[2]; h q[99999999999999999999];", Fails::out_of_range, "stoul"},
        {"qreg q[99999999999999999999];", Fails::out_of_range, "stoul"},
        {"qreg q;", Fails::qasm, "qasm: malformed declaration: qreg q"},
        {"qreg q]2[;", Fails::qasm, "qasm: malformed declaration: qreg q]2["},
        {"creg c[2;", Fails::qasm, "qasm: malformed declaration: creg c[2"},
        {"qreg q[1]; measure q[0];", Fails::qasm, "qasm: measure needs '->': measure q[0]"},
        {"qreg q[1]; rx(pi q[0];", Fails::qasm, "qasm: missing ')' in: rx(pi q[0]"},
        {"qreg q[2]; rx(pi) q[0], q[1];", Fails::qasm, "qasm: rx: expected 1 qubits"},
        {"qreg q[2]; rx q[0];", Fails::qasm, "qasm: missing angle parameter"},
        {"qreg q[2]; crz() q[0],q[1];", Fails::qasm, "qasm: missing angle parameter"},
        {"qreg q[2]; rx(pi,0) q[0];", Fails::qasm, "qasm: bad angle expression: pi,0"},
        {"qreg q[2]; cx q[0];", Fails::qasm, "qasm: cx: expected 2 qubits"},
        {"qreg q[3]; cswap q[0],q[1];", Fails::qasm, "qasm: cswap: expected 3 qubits"},
        {"qreg q[1]; id q[0],q[0];", Fails::qasm, "qasm: id: expected 1 qubits"},
        {"qreg q[1]; u3(pi,0) q[0];", Fails::qasm, "qasm: u3: expected 3 angles"},
        {"qreg q[1]; u2(pi) q[0];", Fails::qasm, "qasm: u2: expected 2 angles"},
        {"qreg q[1]; p q[0];", Fails::qasm, "qasm: p: expected 1 angle"},
        {"qreg q[2]; U(1,2,3) q[0],q[1];", Fails::qasm, "qasm: U: expected 1 qubits"},
        // Lists are counted before the qubits, single expressions evaluated after them.
        {"qreg q[2]; cu3(1) q[0];", Fails::qasm, "qasm: cu3: expected 3 angles"},
        {"qreg q[2]; phase(x) q[0],q[1];", Fails::qasm, "qasm: unknown identifier in angle: x"},
        {"qreg q[2]; cp(x) q[0];", Fails::qasm, "qasm: cp: expected 2 qubits"},
        {"qreg q[2]; h(junk) q[0],q[1];", Fails::qasm, "qasm: h: expected 1 qubits"},
        // Qubits are resolved before the name is looked at.
        {"qreg q[1]; sx r[0];", Fails::qasm, "qasm: unknown register: r"},
        {"qreg q[1]; sx q[0];", Fails::qasm, "qasm: unsupported gate: sx"},
        {"qreg q[2]; CX q[0],q[1];", Fails::qasm, "qasm: unsupported gate: CX"},
        {"qreg q[1]; reset q[0];", Fails::qasm, "qasm: unsupported gate: reset"},
        {"qreg q[1]; creg c[1]; measureq[0]->c[0];", Fails::qasm, "qasm: unknown register: "},
        {"qreg [1]; creg c[1]; measureq[0]->c[0];", Fails::qasm, "qasm: unsupported gate: measureq"},
        {"qreg q[1]; (1) q[0];", Fails::qasm, "qasm: unsupported gate: "},
        {"if(c==1) x q[0];", Fails::qasm, "qasm: unsupported construct: if"},
        {"opaque g a;", Fails::qasm, "qasm: unsupported construct: opaque"},
        // Declarations are checked before any operation, wherever they stand.
        {"reset q[0]; qreg q;", Fails::qasm, "qasm: malformed declaration: qreg q"},
        // The circuit builder's refusals pass through.
        {"qreg q[2]; cx q[1],q[1];", Fails::invalid_argument,
         "vorn: a gate cannot act on qubit 1 more than once"},
        {"qreg q[2]; barrier q, q[0];", Fails::invalid_argument,
         "vorn: a gate cannot act on qubit 0 more than once"},
    };
    // The cases cover operand syntax, index bounds (anything after the ']' is kept in the
    // message), unknown registers, raw std::stoul exceptions passing through, malformed
    // declarations, measure without '->', unbalanced parentheses, and qubit and angle counts. The
    // inline comments mark where detection order is pinned.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        expect_failure([&] { from_qasm(c.source); }, c.type, c.message);
    }
}

TEST(QasmReader, RefusesRegistersBeyondTheBounds) {
    const struct {
        const char* source;
        const char* message;
    } cases[] = {
        {"qreg q[100000000000];", "qasm: qreg sizes add up to more than 16777216"},
        {"qreg q[-1];", "qasm: qreg sizes add up to more than 16777216"},
        {"qreg a[16777200]; qreg b[17];", "qasm: qreg sizes add up to more than 16777216"},
        {"creg c[18446744073709551615]; creg d[1];",
         "qasm: creg sizes add up to more than 18446744073709551615"},
        {"creg c[-1]; creg d[-1];", "qasm: creg sizes add up to more than 18446744073709551615"},
    };
    // stoul reads -1 as the largest size_t, so it exceeds every bound. 16777200 + 17 = 16777217 is
    // one past the qreg bound. For cregs, the largest size_t plus one more bit overflows the sum.
    for (const auto& c : cases) expect_failure([&] { from_qasm(c.source); }, Fails::qasm, c.message);

    // Classical registers allocate nothing, so any size that fits is read.
    const Circuit c = from_qasm("creg big[-1]; qreg q[1]; measure q[0] -> big[18446744073709551614];");
    EXPECT_EQ(c.n_clbits(), std::numeric_limits<std::size_t>::max());
    // Redeclaring a name keeps the earlier bits counted.
    const Circuit again = from_qasm("qreg q[2]; qreg q[1]; x q[0];");
    EXPECT_EQ(again.n_qubits(), 3u);
    EXPECT_EQ(shapes(again)[0].qubits, std::vector<std::size_t>{2});
}

// Whole-register barriers can list millions of qubits: the repetition check must not take
// quadratic time, and must still name the first repeated entry in pair order (i < j, i first).
TEST(QasmReader, WholeRegisterBarriers) {
    const Circuit big = from_qasm("qreg a[3]; qreg q[300000]; barrier q; barrier a, q;");
    // Node 1 is barrier a, q: 3 + 300000 = 300003 qubits.
    EXPECT_EQ(big.dag().nodes[1].gate.qubits.size(), 300003u);
    // a holds qubits 0-2 and q holds 300000 from 3, so q[299999] is qubit 300002. That qubit
    // already appeared through the whole q entry, so it is named.
    expect_failure([] { from_qasm("qreg a[3]; qreg q[300000]; barrier q, a, q[299999];"); },
                   Fails::invalid_argument, "vorn: a gate cannot act on qubit 300002 more than once");

    // Random lists with values below 400 check the builder's error against a brute-force scan for
    // the first pair i < j with equal values.
    std::mt19937 engine(7);
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<std::size_t> list(1 + engine() % 120);
        for (std::size_t& q : list) q = engine() % 400;
        std::string expected;
        for (std::size_t i = 0; i < list.size() && expected.empty(); ++i) {
            for (std::size_t j = i + 1; j < list.size() && expected.empty(); ++j) {
                if (list[i] == list[j]) {
                    expected =
                        "vorn: a gate cannot act on qubit " + std::to_string(list[i]) + " more than once";
                }
            }
        }
        // 400 qubits so that every drawn value is a valid index.
        Circuit c(400);
        if (expected.empty()) {
            c.barrier(list, "");
        } else {
            expect_failure([&] { c.barrier(list, ""); }, Fails::invalid_argument, expected);
        }
    }
}

// A random circuit of every kind the reader accepts back, written and read again: the structure
// survives and writing it once more gives the same text.
TEST(QasmRoundTrip, RandomCircuitsReadBackAsWritten) {
    std::mt19937 engine(20240611);
    // Kinds are drawn by number. Values other than measure and barrier index the 24-entry tables
    // below, so the test expects those two kinds to be the values outside 0 to 23.
    std::uniform_int_distribution<int> kind_of(0, 25);
    std::uniform_real_distribution<double> real(-7, 7);
    std::uniform_int_distribution<int> multiple(-24, 24);
    const std::size_t n = 5;
    for (int trial = 0; trial < 50; ++trial) {
        Circuit c(n);
        std::vector<std::size_t> order = {0, 1, 2, 3, 4};
        // Half the angles are multiples of pi/12 in [-2pi, 2pi], which are written symbolically.
        // The rest are arbitrary reals written in decimal, hence the tolerance below.
        const auto angle = [&] { return engine() % 2 ? real(engine) : multiple(engine) * pi / 12; };
        for (int step = 0; step < 40; ++step) {
            std::shuffle(order.begin(), order.end(), engine);
            const auto k = static_cast<GateKind>(kind_of(engine));
            if (k == GateKind::measure) {
                // Classical bits up to 6 are used, so n_clbits varies between trials.
                c.measure(order[0], engine() % 7);
            } else if (k == GateKind::barrier) {
                // A barrier over 0 to 3 distinct qubits. Its label is not written, so it does not
                // come back.
                c.barrier(std::vector<std::size_t>(order.begin(), order.begin() + engine() % 4), "label");
            } else {
                static const std::size_t arity[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                                    2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 3, 3};
                static const std::size_t angles[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 3,
                                                     0, 0, 0, 0, 1, 1, 1, 3, 1, 0, 0, 0};
                // The shuffled order makes every gate's qubits distinct, as the builder requires.
                Gate g = record(k, std::vector<std::size_t>(order.begin(), order.begin() + arity[int(k)]));
                for (std::size_t i = 0; i < angles[int(k)]; ++i) g.params.push_back(angle());
                c.add(g);
            }
        }
        c.probe();
        const std::string text = to_qasm(c);
        const Circuit back = from_qasm(text);
        // Writing what was read gives the same text again, character for character.
        EXPECT_EQ(to_qasm(back), text);
        const std::vector<Shape> a = shapes(c);
        const std::vector<Shape> b = shapes(back);
        ASSERT_EQ(b.size(), a.size() - 1);  // the probe does not come back
        for (std::size_t i = 0; i < b.size(); ++i) {
            EXPECT_EQ(b[i].kind, a[i].kind);
            EXPECT_EQ(b[i].qubits, a[i].qubits);
            EXPECT_EQ(b[i].clbit, a[i].clbit);
            EXPECT_TRUE(b[i].label.empty());
            ASSERT_EQ(b[i].params.size(), a[i].params.size());
            for (std::size_t j = 0; j < a[i].params.size(); ++j) {
                // The relative tolerance matches decimals printed with 15 significant digits.
                EXPECT_NEAR(b[i].params[j], a[i].params[j], 1e-14 * (1 + std::fabs(a[i].params[j])));
            }
        }
        // The reader only counts bits up to the highest one measured, so the result is at most the
        // original count.
        EXPECT_LE(back.n_clbits(), c.n_clbits());
    }
}

// ---------------------------------------------------------------------------------------------
// Gate definitions

TEST(QasmDefinitions, CallsBecomeBlocks) {
    // A call becomes one block node labelled with the definition's name. Its sub-circuit carries
    // that name, and its width is the number of formal qubits. The parameter t is bound to pi/2 at
    // the call and substituted into the body.
    const Circuit c = from_qasm("qreg q[2]; gate g(t) a { rx(t) a; } g(pi/2) q[1];");
    ASSERT_EQ(c.dag().nodes.size(), 1u);
    const Gate& block = c.dag().nodes[0].gate;
    EXPECT_EQ(block.kind, GateKind::block);
    EXPECT_EQ(block.label, "g");
    EXPECT_EQ(block.qubits, std::vector<std::size_t>{1});
    EXPECT_EQ(block.sub->name(), "g");
    EXPECT_EQ(block.sub->n_qubits(), 1u);
    const std::vector<Shape> body = shapes(*block.sub);
    ASSERT_EQ(body.size(), 1u);
    EXPECT_EQ(body[0].kind, GateKind::rx);
    EXPECT_EQ(body[0].params, std::vector<double>{pi / 2});
}

TEST(QasmDefinitions, NestsAndEvaluatesInTheCallersScope) {
    // "two" is called before either definition; the second "bell" is ignored.
    const Circuit c = from_qasm(
        "qreg q[3]; two(pi/4) q[2],q[0];"
        "gate two(y) a,b { bell a,b; inner(y*2, y) b; bell b,a; }"
        "gate bell a,b { h a; cx a,b; } gate bell a,b { x a; }"
        "gate inner(x, pi) a { rx(x) a; rz(pi) a; }");
    // The formal qubits a,b map to the actual operands q[2],q[0].
    EXPECT_EQ(c.dag().nodes[0].gate.qubits, (std::vector<std::size_t>{2, 0}));
    const Circuit& two = sub_of(c, 0);
    const std::vector<Shape> body = shapes(two);
    ASSERT_EQ(body.size(), 3u);
    EXPECT_EQ(body[0].label, "bell");
    EXPECT_EQ(body[0].qubits, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(body[2].qubits, (std::vector<std::size_t>{1, 0}));
    EXPECT_EQ(shapes(sub_of(two, 0))[1].kind, GateKind::cx);
    const std::vector<Shape> inner = shapes(sub_of(two, 1));
    // With y = pi/4, the call inner(y*2, y) gives x = pi/2.
    EXPECT_EQ(inner[0].params, std::vector<double>{pi / 2});
    EXPECT_EQ(inner[1].params, std::vector<double>{pi});  // "pi" is never a parameter
    // Each call builds its own sub-circuit.
    EXPECT_NE(&sub_of(two, 0), &sub_of(two, 2));
}

TEST(QasmDefinitions, CallFormsAndBuiltInPrecedence) {
    const Circuit c = from_qasm(
        "qreg q[1]; gate g a { } gate h a { x a; } gate empty() a { }"
        "g q[0]; g() q[0]; g( ) q[0]; h q[0]; empty q[0];");
    const std::vector<Shape> got = shapes(c);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0].kind, GateKind::block);
    // An empty body gives a block whose sub-circuit has no nodes.
    EXPECT_EQ(sub_of(c, 0).dag().nodes.size(), 0u);
    EXPECT_EQ(got[3].kind, GateKind::h);  // the built-in wins over a definition of the same name
    // A definition declared with empty parentheses is called here without them.
    EXPECT_EQ(got[4].label, "empty");
}

TEST(QasmDefinitions, WrittenBlocksReadBackUnderTheirDefinitionNames) {
    // The three calls evaluate to two distinct bodies, so the writer emits g and g_2, and the
    // third call reuses g. Reading the text back gives parameterless definitions named g and g_2.
    const Circuit c = from_qasm("qreg q[2]; gate g(t) a { rx(t) a; } g(pi) q[0]; g(pi/2) q[1]; g(pi) q[1];");
    const std::string text = to_qasm(c);
    EXPECT_EQ(text, header +
                        "gate g q0 {\n  rx(pi) q0;\n}\ngate g_2 q0 {\n  rx(pi/2) q0;\n}\n"
                        "qreg q[2];\ng q[0];\ng_2 q[1];\ng q[1];\n");
    const Circuit back = from_qasm(text);
    EXPECT_EQ(shapes(back)[1].label, "g_2");
    EXPECT_EQ(sub_of(back, 1).name(), "g_2");
    EXPECT_EQ(to_qasm(back), text);

    Circuit unnamed(1);
    Gate gate = record(GateKind::block, {0});
    gate.sub = std::make_shared<const Circuit>(one_gate(GateKind::x, 0));
    unnamed.add(gate);
    // An unlabelled block is written as block and read back with that label.
    EXPECT_EQ(shapes(from_qasm(to_qasm(unnamed)))[0].label, "block");
}

TEST(QasmDefinitions, ReportsEachError) {
    const struct {
        const char* source;
        Fails type;
        const char* message;
    } cases[] = {
        {"gate g { h a; }", Fails::qasm, "qasm: gate: g has no qubit arguments"},
        {"gate g() , { h a; }", Fails::qasm, "qasm: gate: g has no qubit arguments"},
        {"gate g a h a;", Fails::qasm, "qasm: gate: missing '{' in g"},
        {"gate g", Fails::qasm, "qasm: gate: missing '{' in g"},
        {"gate g(t)", Fails::qasm, "qasm: gate: missing '{' in g"},
        {"gate (t) a { }", Fails::qasm, "qasm: gate: missing name"},
        {"gate g(t a { }", Fails::qasm, "qasm: gate: missing ')' in g"},
        {"gate g a { h a;", Fails::qasm, "qasm: gate: missing '}' in g"},
        {"qreg q[1]; gate g a { } g(1) q[0];", Fails::qasm, "qasm: g: expected 0 parameters"},
        {"qreg q[1]; gate g(s,t) a { } g(1,,) q[0];", Fails::qasm, "qasm: g: expected 2 parameters"},
        {"qreg q[2]; gate g a { } g q[0],q[1];", Fails::qasm, "qasm: g: expected 1 qubits"},
        {"qreg q[1]; gate g a { measure a -> c[0]; } g q[0];", Fails::qasm,
         "qasm: g: unknown qubit a -> c[0]"},
        {"qreg q[1]; gate g a { h q[0]; } g q[0];", Fails::qasm, "qasm: g: unknown qubit q[0]"},
        {"qreg q[1]; gate g a { barrier a; } g q[0];", Fails::qasm, "qasm: unsupported gate: barrier"},
        {"qreg q[1]; gate g(t) a { rx(s) a; } g(1) q[0];", Fails::qasm,
         "qasm: unknown identifier in angle: s"},
        {"qreg q[1]; gate g a { f(1) a; } gate f a { } g q[0];", Fails::qasm,
         "qasm: f: expected 0 parameters"},
        {"qreg q[2]; gate g a,b { cx a,b; } g q[0],q[0];", Fails::invalid_argument,
         "vorn: a gate cannot act on qubit 0 more than once"},
        {"qreg q[2]; gate g a,b { cx a,a; } g q[0],q[1];", Fails::invalid_argument,
         "vorn: a gate cannot act on qubit 0 more than once"},
        // Definitions that call themselves are refused when called, not when defined.
        {"qreg q[1]; gate g a { g a; } g q[0];", Fails::qasm, "qasm: recursive gate call: g -> g"},
        {"qreg q[1]; gate a x { h x; b x; } gate b x { c x; } gate c x { a x; } a q[0];", Fails::qasm,
         "qasm: recursive gate call: a -> b -> c -> a"},
    };
    // The cases cover header syntax (name, parentheses, braces, qubit list), parameter and qubit
    // counts at the call, and body lines naming something other than a formal qubit. barrier is
    // not allowed in a body. Unknown identifiers are resolved in the definition's scope. A nested
    // callee is checked with its own parameter count, and the builder's repeated-qubit refusal
    // applies both at the call and inside the body.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        expect_failure([&] { from_qasm(c.source); }, c.type, c.message);
    }
    // A self-calling definition that is never called causes no error.
    EXPECT_NO_THROW(from_qasm("qreg q[1]; gate g a { g a; } gate h a { x a; } h q[0];"));

    // A '}' before the '{' cannot come out of statement cutting, but the parser still refuses it.
    internal::GateDefinitions definitions;
    expect_failure([&] { internal::parse_gate_definition("gate g a } {", definitions); }, Fails::qasm,
                   "qasm: gate: missing '}' in g");
    // A refused definition leaves the map untouched.
    EXPECT_TRUE(definitions.empty());
}

// Built by appending: GCC 12 warns falsely (-Wrestrict) about "g" + std::to_string(i).
std::string gate_name(std::size_t i) {
    std::string name = "g";
    name += std::to_string(i);
    return name;
}

std::string chain_of_definitions(std::size_t length) {
    // Definition g_i calls g_(i+1), and the last one applies x. The top calls g0, so length
    // definitions nest length blocks deep.
    std::string source = "qreg q[1];";
    for (std::size_t i = 0; i + 1 < length; ++i) {
        source += "gate " + gate_name(i) + " a { " + gate_name(i + 1) + " a; }";
    }
    source += "gate " + gate_name(length - 1) + " a { x a; } g0 q[0];";
    return source;
}

TEST(QasmDefinitions, BoundsTheDepthOfCalls) {
    const Circuit deepest = from_qasm(chain_of_definitions(internal::max_gate_depth));
    const Circuit* level = &deepest;
    // Descends max_gate_depth block levels to reach the x at the bottom.
    for (std::size_t i = 0; i < internal::max_gate_depth; ++i) level = &sub_of(*level, 0);
    EXPECT_EQ(shapes(*level)[0].kind, GateKind::x);
    expect_failure([] { from_qasm(chain_of_definitions(internal::max_gate_depth + 1)); }, Fails::qasm,
                   "qasm: gate calls nested more than 256 levels deep: g256");
    // A far longer chain is refused at the same definition, g256, rather than deeper down.
    expect_failure([] { from_qasm(chain_of_definitions(100000)); }, Fails::qasm,
                   "qasm: gate calls nested more than 256 levels deep: g256");
}

// Definitions that each call the next twice double the work per level.
TEST(QasmDefinitions, BoundsTheTotalExpansion) {
    // g_k calls g_(k-1) twice, so it expands to 2^k applications of x plus the blocks around them.
    std::string source = "qreg q[1]; gate g0 a { x a; }";
    for (std::size_t level = 1; level <= 40; ++level) {
        const std::string callee = gate_name(level - 1) + " a; ";
        source += "gate " + gate_name(level) + " a { " + callee + callee + "}";
    }
    const Circuit fits = from_qasm(source + "g10 q[0];");
    // Node 0 is the g10 call, and node 1 of its body is the second g9 call.
    EXPECT_EQ(sub_of(sub_of(fits, 0), 1).name(), "g9");
    expect_failure([&] { from_qasm(source + "g40 q[0];"); }, Fails::qasm,
                   "qasm: gate calls expand beyond 4194304 instructions: g3");
}

// Whole registers stand for all their qubits, which count toward the bound on what a text expands
// to before they are listed; a condition on a register wider than 53 bits is refused before its
// bits are listed; bits of declared registers are read past the width conditioned widens to.
TEST(QasmReader, WholeRegistersCountTowardTheExpansion) {
    // One qubit over the instruction bound is refused before the barrier's qubits are listed.
    expect_failure([] { from_qasm("qreg q[4194305]; barrier q;"); }, Fails::qasm,
                   "qasm: barrier over 4194305 qubits expands the text beyond 4194304 instructions");
    // barrier a uses 2 instructions and each whole q uses 2000000. The message names the
    // 2000000-qubit register as the entry that crosses the bound.
    expect_failure([] { from_qasm("qreg a[2]; qreg q[2000000]; barrier a; barrier q, q, q;"); }, Fails::qasm,
                   "qasm: barrier over 2000000 qubits expands the text beyond 4194304 instructions");
    // Gate calls and barriers draw on the same allowance.
    std::string calls = "qreg q[4194000]; gate g a { x a; }";
    for (int i = 0; i < 200; ++i) calls += " g q[0];";  // 3 each
    // 4194000 + 200 * 3 = 4194600 exceeds 4194304, so the barrier that alone would fit is refused.
    expect_failure([&] { from_qasm(calls + " barrier q;"); }, Fails::qasm,
                   "qasm: barrier over 4194000 qubits expands the text beyond 4194304 instructions");
    // A barrier of exactly the bound fits.
    EXPECT_EQ(from_qasm("qreg q[4194304]; barrier q;").dag().nodes.at(0).gate.qubits.size(), 4194304u);

    expect_failure([] { from_qasm(header + "qreg q[1]; creg c[-1]; if(c==1) x q[0];"); },
                   Fails::invalid_argument,
                   "vorn: a condition reads at most 53 classical bits, got 18446744073709551615");
    // big takes bits 0 to 4294967295, so c[0] and c[1] are bits 4294967296 and 4294967297. The
    // condition reads those two bits, and n_clbits is 4294967298.
    const Circuit far = from_qasm(header + "qreg q[1]; creg big[4294967296]; creg c[2]; if(c==3) x q[0];");
    EXPECT_EQ(far.n_clbits(), 4294967298u);
    EXPECT_EQ(condition_of(far.dag().nodes.at(0).gate).bits,
              (std::vector<std::size_t>{4294967296, 4294967297}));
}

}  // namespace
}  // namespace vorn
