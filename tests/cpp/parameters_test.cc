/*
 * Checks symbolic angles: affine AngleExpr arithmetic, its text, and its fixed evaluation order.
 * It also covers Parameter identity, how circuits collect parameters through blocks, and how they
 * refuse two distinct parameters with the same name. Binding with assign is tested by position and
 * by parameter, and calls needing numbers must refuse free parameters. Finally, expressions must
 * survive the byte format, inverse and the diagram. Many checks compare doubles through bits(), so
 * separate binding paths must give the very same value rather than a close one.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "circuit/circuit_algebra.h"
#include "test_support.h"
#include "vorn/circuit.h"
#include "vorn/qasm.h"
#include "vorn/simulation.h"

namespace vorn {
namespace {

using test_support::expect_error;

// Comparing bit patterns separates doubles that differ only in the last bit or in the sign of
// zero, which EXPECT_EQ on doubles would not.
std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

// --- expressions ---------------------------------------------------------------------------------

TEST(AngleExpr, ArithmeticKeepsTermsInFirstAppearanceOrderAndMergesRepeats) {
    const Parameter a("a"), b("b");
    // b appears first, so its coefficients 2 and -1 merge into a single leading term of 1. a
    // follows with 1/4 = 0.25, and 0.5 becomes the constant.
    const AngleExpr e = 2.0 * AngleExpr(b) + 0.5 + AngleExpr(a) / 4.0 - AngleExpr(b);
    ASSERT_EQ(e.terms.size(), 2u);
    EXPECT_EQ(e.terms[0].parameter, b);
    EXPECT_EQ(e.terms[0].coefficient, 1.0);
    EXPECT_EQ(e.terms[1].parameter, a);
    EXPECT_EQ(e.terms[1].coefficient, 0.25);
    EXPECT_EQ(e.constant, 0.5);
    // Negation flips every coefficient and the constant but keeps the term order.
    const AngleExpr negated = -e;
    EXPECT_EQ(negated.terms[0].coefficient, -1.0);
    EXPECT_EQ(negated.constant, -0.5);
}

TEST(AngleExpr, TextReadsAsWritten) {
    const Parameter theta("theta"), phi("phi");
    const std::vector<std::pair<AngleExpr, std::string>> cases = {
        {AngleExpr(theta), "theta"},
        {2.0 * AngleExpr(theta) + 0.5, "2*theta + 0.5"},
        {-AngleExpr(phi), "-phi"},
        {AngleExpr(theta) - 0.25 * AngleExpr(phi), "theta - 0.25*phi"},
        {AngleExpr(theta) - 1.5, "theta - 1.5"},
        {AngleExpr(0.1), "0.1"},
    };
    for (const auto& [expr, text] : cases) EXPECT_EQ(expression_text(expr), text);
}

// The sum runs term by term from the first product, and the constant comes last: the order is part
// of the contract, since a compiled run must give the bound circuit's angle to the last bit.
TEST(AngleExpr, EvaluationOrderIsFixed) {
    // Terms of ±1e16 make the rounding depend on the order of additions, so only this exact
    // sequence of sums is accepted.
    const double coefficients[] = {0.1, 0.2, 0.3};
    const double values[] = {1e16, 1.0, -1e16};
    const double expected = ((0.1 * 1e16 + 0.2 * 1.0) + 0.3 * -1e16) + 0.7;
    EXPECT_EQ(bits(evaluate_affine(0.7, coefficients, values, 3)), bits(expected));
    // With no terms, the result is the constant alone.
    EXPECT_EQ(evaluate_affine(0.7, coefficients, values, 0), 0.7);
}

TEST(Parameter, IdentityNotNameMakesTheSymbol) {
    // Both parameters are named x, yet they have different ids and compare unequal; a copy keeps
    // the id and compares equal.
    const Parameter a("x"), b("x");
    EXPECT_NE(a.id, b.id);
    EXPECT_FALSE(a == b);
    const Parameter copy = a;
    EXPECT_EQ(copy, a);
    const ParameterVector v("w", 3);
    ASSERT_EQ(v.size(), 3u);
    // Vector elements are named with their index in brackets, and each gets its own id.
    EXPECT_EQ(v[2].name, "w[2]");
    EXPECT_NE(v[0].id, v[1].id);
}

// --- circuits with parameters --------------------------------------------------------------------

TEST(CircuitParameters, ListedInOrderOfFirstAppearanceThroughBlocks) {
    const Parameter a("a"), b("b"), c("c"), d("d");
    Circuit sub(2);
    sub.ry(0, AngleExpr(c) + AngleExpr(b));
    Circuit circuit(3);
    circuit.rx(1, b);
    circuit.h(0);
    circuit.append(sub, {0, 2}, "layer");
    circuit.u(2, a, 0.0, AngleExpr(d) * 2.0);
    circuit.rz(0, b);
    // b first appears in rx. The block's c + b then adds only c, and u adds a and then d, giving
    // b, c, a, d.
    const std::vector<Parameter> expected = {b, c, a, d};
    EXPECT_EQ(circuit.parameters(), expected);
    // A numeric angle through the symbolic builder makes the plain record.
    Circuit numeric(1), plain(1);
    numeric.rx(0, AngleExpr(0.25));
    plain.rx(0, 0.25);
    EXPECT_TRUE(numeric.parameters().empty());
    // Besides having no parameters, the node does not count as symbolic.
    EXPECT_FALSE(numeric.dag().nodes[0].gate.symbolic());
}

TEST(CircuitParameters, TwoParametersOfOneNameAreRefusedWhereTheyMeet) {
    const Parameter first("theta"), second("theta");
    Circuit circuit(2);
    circuit.rx(0, first);
    expect_error<std::invalid_argument>([&] { circuit.ry(1, AngleExpr(second) + 1.0); },
                                        "vorn: the circuit already has a different parameter named 'theta'");
    // The refused ry left only the first rx in the circuit.
    EXPECT_EQ(circuit.dag().nodes.size(), 1u);
    Circuit sub(1);
    sub.rz(0, second);
    expect_error<std::invalid_argument>([&] { circuit.append(sub, {1}, "b"); },
                                        "vorn: the circuit already has a different parameter named 'theta'");
    // The refused append did not add the block's parameter either.
    EXPECT_EQ(circuit.parameters().size(), 1u);
}

TEST(CircuitParameters, AssignBindsBlocksAndKeepsSharedSubCircuitsShared) {
    const Parameter a("a"), b("b");
    Circuit sub(1);
    sub.rx(0, 2.0 * AngleExpr(a) + 0.5);
    Circuit circuit(2);
    circuit.append(sub, {0}, "s");
    Gate again = circuit.dag().nodes[0].gate;  // the same sub-circuit, placed again
    again.qubits = {1};
    circuit.add(again);
    circuit.rz(1, AngleExpr(b) - AngleExpr(a));
    // Values follow the order of parameters(): a = 0.3 and b = -1.25.
    const Circuit bound = circuit.assign(std::vector<double>{0.3, -1.25});
    EXPECT_TRUE(bound.parameters().empty());
    const auto& nodes = bound.dag().nodes;
    // Binding keeps both placements pointing at one bound sub-circuit.
    EXPECT_EQ(nodes[0].gate.sub, nodes[1].gate.sub);
    EXPECT_EQ(bits(nodes[0].gate.sub->dag().nodes[0].gate.params[0]), bits(2.0 * 0.3 + 0.5));
    // b - a evaluates term by term as 1.0·(-1.25) + (-1.0)·0.3 with constant 0, which is this
    // expected sum bit for bit.
    EXPECT_EQ(bits(nodes[2].gate.params[0]), bits(-1.25 + -1.0 * 0.3));

    // By parameter, partly: the rest stays free, folded as the full binding folds it.
    const Circuit half = circuit.assign(std::vector<std::pair<Parameter, double>>{{a, 0.3}});
    ASSERT_EQ(half.parameters(), std::vector<Parameter>{b});
    const Circuit rest = half.assign(std::vector<double>{-1.25});
    // Binding in two steps must give the block's angle with the same bits as binding both values
    // at once.
    EXPECT_EQ(bits(rest.dag().nodes[0].gate.sub->dag().nodes[0].gate.params[0]), bits(2.0 * 0.3 + 0.5));
}

TEST(CircuitParameters, AssignRefusals) {
    const Parameter a("a"), stranger("a");
    Circuit circuit(1);
    circuit.rx(0, a);
    expect_error<std::invalid_argument>([&] { circuit.assign(std::vector<double>{1.0, 2.0}); },
                                        "vorn: assign expects 1 values (one per parameter), got 2");
    expect_error<std::invalid_argument>(
        [&] { circuit.assign(std::vector<std::pair<Parameter, double>>{{stranger, 1.0}}); },
        "vorn: the circuit has no parameter 'a'");
}

// Every call that needs numbers names the first free parameter in one message.
TEST(CircuitParameters, CallsThatNeedNumbersRefuseAFreeParameter) {
    const Parameter theta("theta"), phi("phi");
    Circuit sub(1);
    sub.ry(0, phi);
    Circuit circuit(2);
    circuit.append(sub, {1}, "b");
    circuit.rx(0, theta);
    circuit.measure_all();
    // phi is named because the block holding it comes before the rx on theta.
    const std::string message = "vorn: parameter 'phi' is unbound; give it a value with assign first";
    expect_error<std::invalid_argument>([&] { run(circuit); }, message);
    expect_error<std::invalid_argument>([&] { simulate(circuit, Method::Auto); }, message);
    expect_error<std::invalid_argument>([&] { expval(circuit, "ZZ", Method::StateVector); }, message);
    expect_error<std::invalid_argument>([&] { is_clifford(circuit); }, message);
    expect_error<std::invalid_argument>([&] { to_qasm(circuit); }, message);
    expect_error<std::invalid_argument>([&] { to_qasm(circuit, QasmDialect::Standard); }, message);
}

TEST(CircuitParameters, SurviveBytesInverseAndTheDiagram) {
    const Parameter theta("theta"), phi("phi");
    Circuit sub(1);
    sub.rz(0, -AngleExpr(phi));
    Circuit circuit(2);
    circuit.rx(0, theta);
    circuit.u(1, 2.0 * AngleExpr(theta) + 0.5, 0.25, phi);
    circuit.append(sub, {0}, "s");
    // Node 2 is the block, placed again on qubit 1 so that two nodes share one sub-circuit.
    Gate again = circuit.dag().nodes[2].gate;
    again.qubits = {1};
    circuit.add(again);

    // Under both read checks, parameters, expressions and the shared sub-circuit must come back,
    // and writing again must give the same bytes.
    for (const BytesCheck check : {BytesCheck::stored, BytesCheck::built}) {
        const Circuit back = circuit_from_bytes(circuit_to_bytes(circuit), check);
        EXPECT_EQ(back.parameters(), circuit.parameters());
        EXPECT_EQ(back.dag().nodes[1].gate.angle_exprs, circuit.dag().nodes[1].gate.angle_exprs);
        EXPECT_EQ(back.dag().nodes[2].gate.sub, back.dag().nodes[3].gate.sub);
        EXPECT_EQ(circuit_to_bytes(back), circuit_to_bytes(circuit));
    }

    // Inverse negates expressions as it negates numbers: (U V)^-1 bound is the bound inverse.
    Circuit two(1);
    two.u(0, theta, AngleExpr(phi) + 0.5, 0.25);
    two.rx(0, 2.0 * AngleExpr(theta));
    const std::vector<double> values = {0.7, -0.4};
    const Circuit bound_inverse = internal::inverse(two).assign(values);
    // Inverting then binding and binding then inverting must write identical bytes.
    EXPECT_EQ(circuit_to_bytes(bound_inverse), circuit_to_bytes(internal::inverse(two.assign(values))));

    const std::string diagram = circuit.print();
    EXPECT_NE(diagram.find("Rx(theta)"), std::string::npos) << diagram;
    EXPECT_NE(diagram.find("U(2*theta + 0.5,0.25,phi)"), std::string::npos) << diagram;
}

// The bytes of a circuit without parameters do not carry the expression flag: they are those an
// older build wrote and reads.
TEST(CircuitParameters, BytesWithoutParametersHaveNoExpressionFlag) {
    Circuit circuit(1, "c");
    circuit.rx(0, 0.5);
    const std::string bytes = circuit_to_bytes(circuit);
    // magic, version, kinds, checksum, circuit count, n_qubits, n_clbits, then the flags
    const std::size_t flags_at = 8 + 4 + 4 + 8 + 8 + 8 + 8;
    EXPECT_EQ(bytes[flags_at], 0);
    // Bytes 8 to 11 hold version 1 as a little-endian 32-bit number.
    EXPECT_EQ(bytes.substr(8, 4), std::string("\x01\x00\x00\x00", 4));
}

}  // namespace
}  // namespace vorn
