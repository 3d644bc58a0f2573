#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "qasm/standard/lexer.h"

// Angle expressions of OpenQASM 2.0 with the language's whole grammar:
//   expression = term { ("+" | "-") term }
//   term       = unary { ("*" | "/") unary }
//   unary      = "-" unary | "+" unary | power
//   power      = atom [ "^" unary ]                      (right-associative, above unary minus)
//   atom       = number | "pi" | parameter | "(" expression ")" | function "(" expression ")"
//   function   = sin | cos | tan | exp | ln | sqrt
// An expression is parsed once (inside a gate body, where its parameters are known by position)
// and evaluated for every call.
namespace vorn::internal {

struct ExprNode {
    enum class Op { number, param, neg, add, sub, mul, div, pow, sin, cos, tan, exp, ln, sqrt };
    Op op;
    double value = 0.0;     // number
    std::size_t index = 0;  // param: the position of the parameter
    std::size_t lhs = 0;    // operands: indices of earlier nodes
    std::size_t rhs = 0;
};

// Operands always precede the node that uses them, so the last node is the root and one pass in
// order evaluates the tree without recursion, however long the expression.
struct Expression {
    std::vector<ExprNode> nodes;
    std::size_t line = 0;
};

// Parentheses, unary signs and powers nest at most this deep.
inline constexpr std::size_t max_expression_depth = 256;

// Parses one expression at the cursor. `params` are the identifiers it may name besides pi.
Expression parse_expression(Cursor& cursor, const std::vector<std::string>& params);

// The value for the given parameter values; a result that is not a finite number is refused with
// the expression's line.
double evaluate(const Expression& expression, const std::vector<double>& values);

}  // namespace vorn::internal
