#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "circuit/gate_catalog.h"
#include "qasm/angle_expression.h"
#include "qasm/writer.h"
#include "test_support.h"
#include "vorn/circuit.h"
#include "vorn/noise.h"
#include "vorn/qasm.h"

// The library's own text takes back every circuit its writer writes: the same records, angles to
// the last bit. The table covers every kind; a kind the writer cannot write, or that leaves no
// trace in the text, says so.
namespace vorn {
namespace {

using internal::GateInfo;
using internal::RecordType;
using test_support::expect_error;
using test_support::record;

constexpr double pi = 3.141592653589793;

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// Angles the text must carry exactly: multiples of pi, near misses of them, decimals that 15
// digits do not hold, both zeros, a subnormal, the extremes.
const std::vector<double> hard_angles = {
    pi / 2,
    -3 * pi / 4,
    pi / 13,
    pi / 2 + 1e-10,
    0.1,
    1.0 / 3.0,
    -0.0,
    0.0,
    1e-13,
    -4.9406564584124654e-324,
    2.2250738585072014e-308,
    std::numeric_limits<double>::max(),
    -123456.78901234567,
    6.283185307179586,
};

// Equal records, recursively into sub-circuits; angles compared bit for bit.
void expect_same(const Circuit& want, const Circuit& got, const std::string& where) {
    ASSERT_EQ(got.n_qubits(), want.n_qubits()) << where;
    EXPECT_EQ(got.n_clbits(), want.n_clbits()) << where;
    EXPECT_EQ(got.name(), want.name()) << where;
    ASSERT_EQ(got.dag().nodes.size(), want.dag().nodes.size()) << where;
    for (std::size_t i = 0; i < want.dag().nodes.size(); ++i) {
        const Gate& a = want.dag().nodes[i].gate;
        const Gate& b = got.dag().nodes[i].gate;
        const std::string at = where + " record " + std::to_string(i) + " (" + internal::gate_info(a.kind)->name + ")";
        EXPECT_EQ(b.kind, a.kind) << at;
        EXPECT_EQ(b.qubits, a.qubits) << at;
        EXPECT_EQ(b.label, a.label) << at;
        EXPECT_EQ(b.clbit, a.clbit) << at;
        ASSERT_EQ(b.params.size(), a.params.size()) << at;
        for (std::size_t p = 0; p < a.params.size(); ++p)
            EXPECT_EQ(bits(b.params[p]), bits(a.params[p])) << at << " angle " << p << " " << a.params[p];
        ASSERT_EQ(b.sub == nullptr, a.sub == nullptr) << at;
        if (a.sub) expect_same(*a.sub, *b.sub, at);
    }
}

// Every gate kind on scrambled qubits of a 6-qubit circuit, its angles taken in turn from the
// hard ones.
Circuit gate_circuit(const GateInfo& row, std::mt19937& engine) {
    Circuit c(6);
    std::size_t next_angle = 0;
    for (int copy = 0; copy < 4; ++copy) {
        std::vector<std::size_t> qubits = {4, 0, 5, 2, 1, 3};
        std::shuffle(qubits.begin(), qubits.end(), engine);
        qubits.resize(row.n_qubits);
        std::vector<double> angles;
        for (std::size_t a = 0; a < row.n_angles; ++a) angles.push_back(hard_angles[next_angle++ % hard_angles.size()]);
        c.add(record(row.kind, qubits, angles));
    }
    return c;
}

Circuit block_of_gates() {
    Circuit inner(3, "g");
    inner.rzz(2, 0, pi / 13);
    inner.cu4(1, 2, 0.1, -0.0, 1e-13, pi);
    inner.sx(0);
    inner.id(1);
    Circuit c(4);
    c.append(inner, {3, 0, 2}, "g");
    c.append(inner, {1, 2, 0}, "g");
    return c;
}

// One circuit per kind that the text carries, or the refusal for the kinds it cannot.
struct Case {
    std::function<Circuit()> circuit;
    const char* refusal = nullptr;  // the writer's message, for a kind with no statement
    bool unwritten = false;         // the kind leaves no trace in the text
};

Case case_of(const GateInfo& row) {
    switch (row.type) {
        case RecordType::gate:
            return {[&row] {
                std::mt19937 engine(static_cast<std::uint32_t>(row.kind));
                return gate_circuit(row, engine);
            }};
        case RecordType::measure:
            return {[] {
                Circuit c(3);
                c.measure(2, 4);
                c.measure(0, 0);
                return c;
            }};
        case RecordType::barrier:
            return {[] {
                Circuit c(4);
                c.barrier({3, 1}, "");
                c.barrier("");
                return c;
            }};
        case RecordType::block:
            return {block_of_gates};
        case RecordType::probe:
            return {[] {
                       Circuit c(2);
                       c.probe("p");
                       return c;
                   },
                    nullptr, true};
        case RecordType::reset:
            return {[] {
                Circuit c(2);
                c.reset(1);
                c.reset(0);
                return c;
            }};
        case RecordType::conditioned:
            return {[] {
                Circuit inner(2, "g");
                inner.h(0);
                inner.cx(0, 1);
                Gate block = record(GateKind::block, {3, 1});
                block.label = "g";
                block.sub = std::make_shared<const Circuit>(inner);
                Circuit c(4);
                c.measure(0, 0);
                c.conditioned({1, 2}, 2, record(GateKind::rzz, {2, 0}, {pi / 13}));
                c.conditioned({1, 2}, 3, record(GateKind::x, {3}));
                c.conditioned({0}, 1, block);
                Gate measure = record(GateKind::measure, {1});
                measure.clbit = 3;
                c.conditioned({1, 2}, 1, measure);
                c.conditioned({3}, 0, record(GateKind::reset, {2}));
                return c;
            }};
        case RecordType::noise:
            return {[] {
                        Circuit c(1);
                        c.noise(Channel::bit_flip(0.1), {0});
                        return c;
                    },
                    "qasm: a noise channel has no OpenQASM statement; write the circuit without its noise"};
        case RecordType::readout_error:
            return {[] {
                        Circuit c(1);
                        c.measure(0, 0);
                        c.readout_error(ReadoutError(0.1, 0.2), 0, 0);
                        return c;
                    },
                    "qasm: a readout error has no OpenQASM statement; write the circuit without its noise"};
    }
    return {};
}

TEST(QasmRoundTrip, EveryKindReadsBackAsWritten) {
    for (std::uint32_t k = 0; k < internal::kind_count; ++k) {
        const GateInfo& row = *internal::gate_info(static_cast<GateKind>(k));
        SCOPED_TRACE(row.name);
        const Case c = case_of(row);
        const Circuit circuit = c.circuit();
        ASSERT_TRUE(std::any_of(circuit.dag().nodes.begin(), circuit.dag().nodes.end(),
                                [&](const DagNode& node) { return node.gate.kind == row.kind; }));
        if (c.refusal != nullptr) {
            expect_error<std::invalid_argument>([&] { to_qasm(circuit); }, c.refusal);
            continue;
        }
        const std::string text = to_qasm(circuit);
        const Circuit back = from_qasm(text);
        if (c.unwritten) {
            EXPECT_TRUE(back.dag().nodes.empty()) << text;
            continue;
        }
        expect_same(circuit, back, text);
        EXPECT_EQ(to_qasm(back), text);
    }
}

// The text of any finite double reads back as that double, in both dialects.
TEST(QasmRoundTrip, AnglesAreExact) {
    std::mt19937_64 engine(7);
    std::vector<double> angles = hard_angles;
    for (int i = 0; i < 2000; ++i) {
        double x;
        do {
            x = std::bit_cast<double>(engine());
        } while (!std::isfinite(x));
        angles.push_back(x);
        angles.push_back(std::ldexp(static_cast<double>(engine() % 4096) - 2048, -static_cast<int>(engine() % 10)));
    }
    Circuit c(1);
    for (const double x : angles) {
        const std::string text = internal::exact_angle(x);
        EXPECT_EQ(bits(internal::eval_angle(text, nullptr)), bits(x)) << text;
        c.rz(0, x);
    }
    for (const QasmDialect dialect : {QasmDialect::Vorn, QasmDialect::Standard}) {
        const Circuit back = from_qasm(to_qasm(c, dialect), dialect);
        ASSERT_EQ(back.dag().nodes.size(), angles.size());
        for (std::size_t i = 0; i < angles.size(); ++i)
            EXPECT_EQ(bits(back.dag().nodes[i].gate.params[0]), bits(angles[i])) << angles[i];
    }
}

// Where the short form of an angle is exact the text keeps it; elsewhere it grows as much as
// exactness needs.
TEST(QasmRoundTrip, AngleTexts) {
    const struct {
        double radians;
        const char* text;
    } cases[] = {
        {pi, "pi"},
        {-3 * pi / 4, "-3*pi/4"},
        {0.5, "0.5"},
        {0.0, "0"},
        {-0.0, "-0"},
        {1e-13, "1e-13"},
        {pi / 2 + 1e-10, "1.5707963268948966"},
        {pi / 13, "0.241660973353061"},
        {1.0 / 3.0, "0.3333333333333333"},
        {4.9406564584124654e-324, "9.113902524445497e-305/18446744073709551616"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(internal::exact_angle(c.radians), c.text) << c.radians;
}

// The library's names beyond the original subset are read where the text includes qelib1.inc, as
// the writer's does; without the include the reader keeps to the subset.
TEST(QasmRoundTrip, TheLibraryComesWithTheInclude) {
    const std::string library = "OPENQASM 2.0;\ninclude \"qelib1.inc\";\nqreg q[2];\ncreg c[1];\n";
    const Circuit read = from_qasm(library + "sx q[0];\nid q[1];\ncu4(1,2,3,4) q[1],q[0];\nreset q[0];\n"
                                             "if(c==1) rzz(0.5) q[0],q[1];\ncu(1,2,3) q[0],q[1];\n");
    std::vector<GateKind> kinds;
    for (const DagNode& node : read.dag().nodes) kinds.push_back(node.gate.kind);
    EXPECT_EQ(kinds, (std::vector<GateKind>{GateKind::sx, GateKind::id, GateKind::cu4, GateKind::reset,
                                            GateKind::conditioned, GateKind::cu}));

    const struct {
        std::string source;
        const char* message;
    } refused[] = {
        {"qreg q[1]; sx q[0];", "qasm: unsupported gate: sx"},
        {"include \"other.inc\"; qreg q[1]; reset q[0];", "qasm: unsupported gate: reset"},
        {"qreg q[1]; creg c[1]; if(c==1) x q[0];", "qasm: unsupported construct: if"},
        {library + "cu(1,2,3,4) q[0],q[1];", "qasm: cu: expected 3 angles"},
        {library + "rzz q[0],q[1];", "qasm: rzz: expected 1 angle"},
        {library + "sx(1) q[0];", "qasm: sx: expected 0 angles"},
        {library + "c4x q[0],q[1];", "qasm: c4x: expected 5 qubits"},
        {library + "if(c=1) x q[0];", "qasm: malformed condition: if(c=1) x q[0]"},
        {library + "if(d==1) x q[0];", "qasm: unknown register: d"},
        {library + "if(c==1) barrier q[0];", "qasm: if applies to a gate, measure or reset, not barrier"},
    };
    for (const auto& c : refused) expect_error<std::runtime_error>([&] { from_qasm(c.source); }, c.message);
    EXPECT_EQ(from_qasm("qreg q[1]; id q[0];").dag().nodes.size(), 0u);  // the subset's id adds nothing
    // The circuit's own checks of a condition pass through.
    expect_error<std::invalid_argument>([&] { from_qasm(library + "if(c==2) x q[0];"); },
                                        "vorn: condition value 2 does not fit in 1 classical bits");
}

// A name that the include gives a meaning (a later gate, reset) is no block name in the written
// text: such a block is defined under the next free name and comes back a block.
TEST(QasmRoundTrip, BlocksNamedLikeLibraryGatesStayBlocks) {
    const Circuit read = from_qasm("qreg q[2]; gate sx a { x a; } gate reset a, b { cx a, b; } sx q[1]; reset q[0], q[1];");
    ASSERT_EQ(read.dag().nodes.size(), 2u);
    const std::string text = to_qasm(read);
    EXPECT_NE(text.find("gate sx_2 q0 {\n  x q0;\n}\ngate reset_2 q0,q1 {\n  cx q0,q1;\n}\n"), std::string::npos)
        << text;
    const Circuit back = from_qasm(text);
    ASSERT_EQ(back.dag().nodes.size(), 2u);
    EXPECT_EQ(back.dag().nodes[0].gate.kind, GateKind::block);
    EXPECT_EQ(back.dag().nodes[0].gate.label, "sx_2");
    EXPECT_EQ(back.dag().nodes[1].gate.kind, GateKind::block);
    EXPECT_EQ(back.dag().nodes[1].gate.qubits, (std::vector<std::size_t>{0, 1}));
}

// No label reaches beyond its statement: characters that end or open a statement, start a comment
// or break the line become "_", a label opening with a statement keyword gets "_" after it, and
// one that is a keyword is renamed like a clash. Labels that stood as one name stay as they were.
TEST(QasmRoundTrip, LabelsStayInsideTheirStatement) {
    const struct {
        const char* label;
        const char* name;
    } cases[] = {
        {"x;y", "x_y"},        {"a\nb", "a_b"},          {"}{", "__"},
        {"//c", "__c"},        {"qreg", "qreg_2"},       {"barrier", "barrier_2"},
        {"gate g", "gate_ g"}, {"include", "include_2"}, {"bell", "bell"},
        {"a b", "a b"},        {"\xcf\x88", "\xcf\x88"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.label);
        Circuit inner(1);
        inner.x(0);
        Circuit c(2);
        c.append(inner, {1}, tc.label);
        c.measure(1, 0);
        const std::string text = to_qasm(c);
        const std::string name = tc.name;
        EXPECT_EQ(text, "OPENQASM 2.0;\ninclude \"qelib1.inc\";\ngate " + name +
                            " q0 {\n  x q0;\n}\nqreg q[2];\ncreg c[1];\n" + name +
                            " q[1];\nmeasure q[1] -> c[0];\n");
    }
}

// A conditioned operation of several statements comes back as one conditioned record per statement,
// each under the same condition.
TEST(QasmRoundTrip, ConditionedOperationsComeBackStatementByStatement) {
    Circuit op(2);
    op.h(0);
    op.barrier({0, 1}, "");
    op.cx(0, 1);
    Circuit c(3);
    c.conditioned({0, 1}, 3, op, {2, 0});
    const Circuit back = from_qasm(to_qasm(c));
    ASSERT_EQ(back.dag().nodes.size(), 2u);
    for (const DagNode& node : back.dag().nodes) {
        EXPECT_EQ(node.gate.kind, GateKind::conditioned);
        EXPECT_EQ(condition_of(node.gate).bits, (std::vector<std::size_t>{0, 1}));
        EXPECT_EQ(condition_of(node.gate).value, 3u);
    }
    EXPECT_EQ(back.dag().nodes[0].gate.qubits, (std::vector<std::size_t>{2}));
    EXPECT_EQ(back.dag().nodes[1].gate.qubits, (std::vector<std::size_t>{2, 0}));
}

// The public functions pick the dialect in one place; a value outside the enumeration is refused.
TEST(QasmDialects, DispatchByDialect) {
    Circuit c(2);
    c.cu4(0, 1, 0.1, 0.2, 0.3, 0.4);
    EXPECT_EQ(to_qasm(c), to_qasm(c, QasmDialect::Vorn));
    // The own text defines cu4 for readers of the standard language; the standard text calls it cu.
    EXPECT_NE(to_qasm(c).find("gate cu4(theta,phi,lambda,gamma) q0,q1 {\n  u1(gamma) q0;\n"), std::string::npos);
    EXPECT_NE(to_qasm(c, QasmDialect::Standard).find("cu(0.1,0.2,0.3,0.4) q[0],q[1];"), std::string::npos);
    EXPECT_EQ(from_qasm(to_qasm(c), QasmDialect::Standard).dag().nodes[0].gate.kind, GateKind::block);
    const std::string text = to_qasm(c);
    EXPECT_EQ(from_qasm(text).dag().nodes[0].gate.kind, from_qasm(text, QasmDialect::Vorn).dag().nodes[0].gate.kind);
    const auto bad = static_cast<QasmDialect>(7);
    expect_error<std::invalid_argument>([&] { to_qasm(c, bad); }, "qasm: unknown dialect");
    expect_error<std::invalid_argument>([&] { from_qasm(text, bad); }, "qasm: unknown dialect");
}

}  // namespace
}  // namespace vorn
