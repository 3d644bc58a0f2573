/*
 * Gives each named parameter a process-unique 64-bit identity and implements affine angle
 * expressions, which are a constant plus a list of (parameter, coefficient) terms. Identities come
 * from a shared atomic counter offset by a random start and scrambled by mixed. Addition merges
 * terms by parameter, while scaling multiplies the constant and every coefficient. expression_text
 * renders terms in stored order, then the constant.
 */
#include "vorn/parameters.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <random>
#include <string>

namespace vorn {
namespace {

// splitmix64's output function: consecutive counter values give unrelated identities.
std::uint64_t mixed(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15u;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
    return x ^ (x >> 31);
}

std::uint64_t fresh_id() {
    // The start is computed once per process from two 32-bit device draws, so identities differ
    // from run to run.
    static const std::uint64_t start = [] {
        std::random_device device;
        return (std::uint64_t{device()} << 32) ^ device();
    }();
    static std::atomic<std::uint64_t> counter{0};
    // Relaxed ordering is enough because only the uniqueness of each fetched counter value
    // matters.
    return mixed(start + counter.fetch_add(1, std::memory_order_relaxed));
}

// The expression with `term` added: a parameter already present takes the sum of coefficients, a
// new one goes last.
void add_term(AngleExpr& expr, const AngleTerm& term) {
    for (AngleTerm& mine : expr.terms) {
        if (mine.parameter == term.parameter) {
            mine.coefficient += term.coefficient;
            return;
        }
    }
    expr.terms.push_back(term);
}

// The shortest decimal text that reads back as the same double.
std::string number_text(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace

Parameter::Parameter(std::string name) : name(std::move(name)), id(fresh_id()) {}

ParameterVector::ParameterVector(std::string name, std::size_t length) : name(std::move(name)) {
    elements.reserve(length);
    // Uses this->name because the constructor argument has already been moved from; length 3 on
    // "t" gives t[0], t[1], t[2].
    for (std::size_t i = 0; i < length; ++i) elements.emplace_back(this->name + "[" + std::to_string(i) + "]");
}

AngleExpr operator+(const AngleExpr& a, const AngleExpr& b) {
    AngleExpr sum = a;
    // a's terms keep their order and b's new parameters follow: (2x + 1) + (3x - y + 0.5) gives 5x
    // - y + 1.5.
    sum.constant = a.constant + b.constant;
    for (const AngleTerm& term : b.terms) add_term(sum, term);
    return sum;
}

AngleExpr operator-(const AngleExpr& a) { return a * -1.0; }

AngleExpr operator-(const AngleExpr& a, const AngleExpr& b) { return a + (-b); }

AngleExpr operator*(const AngleExpr& a, double factor) {
    AngleExpr product = a;
    product.constant = a.constant * factor;
    // A factor of 0 keeps every term, with coefficient 0.
    for (AngleTerm& term : product.terms) term.coefficient *= factor;
    return product;
}

AngleExpr operator*(double factor, const AngleExpr& a) { return a * factor; }

AngleExpr operator/(const AngleExpr& a, double divisor) { return a * (1.0 / divisor); }

double evaluate_affine(double constant, const double* coefficients, const double* values, std::size_t n) {
    if (n == 0) return constant;
    double sum = coefficients[0] * values[0];
    for (std::size_t i = 1; i < n; ++i) sum += coefficients[i] * values[i];
    return sum + constant;
}

std::string expression_text(const AngleExpr& expr) {
    std::string text;
    for (const AngleTerm& term : expr.terms) {
        const double c = term.coefficient;
        const bool negative = std::signbit(c);
        if (text.empty()) {
            if (negative) text += "-";
        } else {
            text += negative ? " - " : " + ";
        }
        const double magnitude = std::fabs(c);
        // Coefficients of magnitude 1 print without a factor: terms 2x and -1y with constant -0.5
        // give "2*x - y - 0.5".
        if (magnitude != 1.0) text += number_text(magnitude) + "*";
        text += term.parameter.name;
    }
    // With no terms the constant alone is printed, even when it is zero.
    if (text.empty()) return number_text(expr.constant);
    if (expr.constant != 0.0) {
        text += std::signbit(expr.constant) ? " - " : " + ";
        text += number_text(std::fabs(expr.constant));
    }
    return text;
}

}  // namespace vorn
