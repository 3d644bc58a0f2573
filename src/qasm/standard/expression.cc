/*
 * Parses an OpenQASM 2 angle expression from a token cursor into a flat array of nodes, to be
 * evaluated later against parameter values. ExpressionParser descends through expression, term,
 * unary, power and atom, pushing each node only after its operands, so every operand index is
 * smaller than its node's own. evaluate relies on that order to compute all nodes in one forward
 * pass, taking the last node as the root. Gate parameter names become param nodes by position, so
 * one parsed body can be evaluated for each call.
 */
#include "qasm/standard/expression.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace vorn::internal {
namespace {

constexpr double pi = 3.141592653589793;

using Op = ExprNode::Op;

class ExpressionParser {
public:
    ExpressionParser(Cursor& cursor, const std::vector<std::string>& params, Expression& out)
        : cursor_(cursor), params_(params), out_(out) {}

    std::size_t expression() {
        std::size_t value = term();
        while (cursor_.at_symbol("+") || cursor_.at_symbol("-")) {
            const Op op = cursor_.next().text == "+" ? Op::add : Op::sub;
            value = binary(op, value, term());
        }
        return value;
    }

private:
    std::size_t term() {
        std::size_t value = unary();
        while (cursor_.at_symbol("*") || cursor_.at_symbol("/")) {
            const Op op = cursor_.next().text == "*" ? Op::mul : Op::div;
            value = binary(op, value, unary());
        }
        return value;
    }

    std::size_t unary() {
        // A sign binds more loosely than '^': -2^2 parses as -(2^2) = -4. A leading '+' adds no
        // node.
        if (cursor_.at_symbol("-") || cursor_.at_symbol("+")) {
            const bool negate = cursor_.next().text == "-";
            enter();
            const std::size_t operand = unary();
            leave();
            return negate ? push({Op::neg, 0.0, 0, operand, 0}) : operand;
        }
        return power();
    }

    // The exponent is parsed by unary, which leads back here, so '^' groups to the right: 2^3^2 is
    // 2^(3^2) = 512.
    std::size_t power() {
        const std::size_t base = atom();
        if (!cursor_.at_symbol("^")) return base;
        cursor_.next();
        enter();
        const std::size_t exponent = unary();
        leave();
        return binary(Op::pow, base, exponent);
    }

    std::size_t atom() {
        const Token& token = cursor_.next();
        if (token.type == TokenType::integer || token.type == TokenType::real) {
            errno = 0;
            // A value too large for a double is refused rather than carried on as infinity.
            const double value = std::strtod(token.text.c_str(), nullptr);
            if (errno == ERANGE || !std::isfinite(value))
                qasm_line_error(token.line, "number out of range: " + token.text);
            return push({Op::number, value});
        }
        if (token.type == TokenType::symbol && token.text == "(") {
            enter();
            const std::size_t inner = expression();
            cursor_.expect(")", "to close '(' in an expression");
            leave();
            return inner;
        }
        if (token.type == TokenType::identifier) {
            if (token.text == "pi") return push({Op::number, pi});
            // Searched from the last parameter back, so a name listed twice resolves to its later
            // position.
            for (std::size_t i = params_.size(); i-- > 0;) {
                if (params_[i] == token.text) return push({Op::param, 0.0, i});
            }
            // Each function needs a parenthesised argument: "sin x" is refused at the expect
            // below.
            static const struct {
                const char* name;
                Op op;
            } functions[] = {{"sin", Op::sin}, {"cos", Op::cos}, {"tan", Op::tan},
                             {"exp", Op::exp}, {"ln", Op::ln},   {"sqrt", Op::sqrt}};
            for (const auto& f : functions) {
                if (token.text != f.name) continue;
                cursor_.expect("(", std::string("after ") + f.name);
                enter();
                const std::size_t operand = expression();
                cursor_.expect(")", std::string("to close ") + f.name + "(");
                leave();
                return push({f.op, 0.0, 0, operand, 0});
            }
            qasm_line_error(token.line, "unknown identifier in expression: " + token.text);
        }
        // Every path of atom either pushes a node or throws, so a parsed expression never has zero
        // nodes and evaluate's back() has a value.
        qasm_line_error(token.line, "expected an expression, got " + describe(token));
    }

    std::size_t push(ExprNode node) {
        out_.nodes.push_back(node);
        return out_.nodes.size() - 1;
    }
    std::size_t binary(Op op, std::size_t lhs, std::size_t rhs) { return push({op, 0.0, 0, lhs, rhs}); }

    // Counted before the check, so max_expression_depth levels pass and one more throws; each
    // sign, '^', '(' and function call costs a level.
    void enter() {
        if (++depth_ > max_expression_depth) {
            qasm_line_error(cursor_.peek().line, "expression nested more than " +
                                                     std::to_string(max_expression_depth) + " levels deep");
        }
    }
    void leave() { --depth_; }

    Cursor& cursor_;
    const std::vector<std::string>& params_;
    Expression& out_;
    std::size_t depth_ = 0;
};

}  // namespace

Expression parse_expression(Cursor& cursor, const std::vector<std::string>& params) {
    Expression expression;
    // The line of the first token is kept for the finiteness error evaluate may raise later.
    expression.line = cursor.peek().line;
    ExpressionParser parser(cursor, params, expression);
    const std::size_t root = parser.expression();
    // The root is the last node pushed: every node is pushed after its operands.
    (void)root;
    return expression;
}

double evaluate(const Expression& expression, const std::vector<double>& values) {
    std::vector<double> v(expression.nodes.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        const ExprNode& n = expression.nodes[i];
        // Number and param nodes have no operand, so a is not read from v for them; for
        // one-operand nodes b is read but unused.
        const double a = n.op == Op::number || n.op == Op::param ? 0.0 : v[n.lhs];
        const double b = v.empty() ? 0.0 : v[n.rhs];
        switch (n.op) {
            case Op::number:
                v[i] = n.value;
                break;
            case Op::param:
                // values must hold an entry for each parameter index the expression uses; it is
                // not checked here.
                v[i] = values[n.index];
                break;
            case Op::neg:
                v[i] = -a;
                break;
            case Op::add:
                v[i] = a + b;
                break;
            case Op::sub:
                v[i] = a - b;
                break;
            case Op::mul:
                v[i] = a * b;
                break;
            case Op::div:
                v[i] = a / b;
                break;
            case Op::pow:
                v[i] = std::pow(a, b);
                break;
            case Op::sin:
                v[i] = std::sin(a);
                break;
            case Op::cos:
                v[i] = std::cos(a);
                break;
            case Op::tan:
                v[i] = std::tan(a);
                break;
            case Op::exp:
                v[i] = std::exp(a);
                break;
            case Op::ln:
                v[i] = std::log(a);
                break;
            case Op::sqrt:
                v[i] = std::sqrt(a);
                break;
        }
    }
    const double result = v.back();
    // Only the final value is checked: ln(0) or sqrt(-1) is refused, while 1/(1/0) comes out as 0
    // and passes.
    if (!std::isfinite(result)) qasm_line_error(expression.line, "angle is not a finite number");
    return result;
}

}  // namespace vorn::internal
