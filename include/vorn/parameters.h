#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "vorn/export.h"

// Symbolic angles. Variational workloads build one circuit and evaluate it at thousands of
// settings, so an angle may be an affine expression of named parameters instead of a number: the
// circuit keeps the expression as given and `Circuit::assign` (or a compiled simulation at run
// time) turns it into a number. Only affine expressions are taken: they are what ansatz angles
// are in practice, their derivative is a constant per parameter (which the gradients use), and
// evaluating one is a fixed, short sum whose order is part of the contract.
namespace vorn {

// A named symbol. Its identity is a 64-bit number drawn when it is made (a process-wide counter
// mixed with a random start, so symbols made in different processes differ too); two parameters are
// the same symbol when their identities are equal, whatever their names. The identity travels with
// the circuit's bytes, so an unpickled circuit still knows the caller's parameters.
struct VORN_API Parameter {
    std::string name;
    std::uint64_t id = 0;

    Parameter() = default;
    explicit Parameter(std::string name);
    Parameter(std::string name, std::uint64_t id) : name(std::move(name)), id(id) {}

    bool operator==(const Parameter& other) const { return id == other.id && name == other.name; }
};

// `length` parameters named "name[0]", "name[1]", ...
struct VORN_API ParameterVector {
    std::string name;
    std::vector<Parameter> elements;

    ParameterVector(std::string name, std::size_t length);
    const Parameter& operator[](std::size_t i) const { return elements.at(i); }
    std::size_t size() const { return elements.size(); }
};

// One term of an affine expression: coefficient * parameter.
struct AngleTerm {
    Parameter parameter;
    double coefficient = 1.0;

    bool operator==(const AngleTerm& other) const = default;
};

// constant + sum of coefficient * parameter, with each parameter at most once and the terms in the
// order their parameters first appeared as the expression was built. A number converts to a
// constant expression and a parameter to 1 * parameter.
//
// The value is evaluate_affine's: the terms in order, then the constant (see there). Every path
// that turns an expression into a number (assign, a compiled simulation's refill, the gradients)
// calls that one routine, so a rebound run is bit for bit the run of the bound circuit.
struct VORN_API AngleExpr {
    double constant = 0.0;
    std::vector<AngleTerm> terms;

    AngleExpr() = default;
    AngleExpr(double value) : constant(value) {}  // NOLINT(google-explicit-constructor)
    AngleExpr(const Parameter& parameter) : terms{{parameter, 1.0}} {}  // NOLINT(google-explicit-constructor)

    bool is_constant() const { return terms.empty(); }
    bool operator==(const AngleExpr& other) const = default;
};

VORN_API AngleExpr operator+(const AngleExpr& a, const AngleExpr& b);
VORN_API AngleExpr operator-(const AngleExpr& a, const AngleExpr& b);
VORN_API AngleExpr operator-(const AngleExpr& a);
VORN_API AngleExpr operator*(const AngleExpr& a, double factor);
VORN_API AngleExpr operator*(double factor, const AngleExpr& a);
// Division by d multiplies every coefficient and the constant by 1 / d.
VORN_API AngleExpr operator/(const AngleExpr& a, double divisor);

// The value of constant + sum(coefficients[i] * values[i]): the products are added in term order,
// starting from the first one, and the constant last. The one routine behind every evaluation.
VORN_API double evaluate_affine(double constant, const double* coefficients, const double* values, std::size_t n);

// The expression's text: "theta", "2*theta + 0.5", "-phi", "theta - 0.25*phi". Numbers are written
// with up to 17 significant digits, so the text reads back exactly.
VORN_API std::string expression_text(const AngleExpr& expr);

}  // namespace vorn
