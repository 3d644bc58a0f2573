/*
 * Evaluates the text of one OpenQASM angle, or of a comma-separated list of them, to radians by
 * recursive descent straight over the characters, with no token stage. eval_angle runs
 * parse_expression once and then accepts only trailing spaces. parse_expression, parse_term and
 * parse_factor call each other in precedence order and share one advancing position. parse_factor
 * counts nesting in depth, so that enter can refuse texts nested deeper than max_angle_depth.
 * Identifiers resolve to pi or to the caller's AngleVars; anything else is read as a number.
 */
#include "qasm/angle_expression.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "qasm/text.h"

namespace vorn::internal {
namespace {

constexpr double pi = 3.141592653589793;

}  // namespace

void qasm_error(const std::string& message) { throw std::runtime_error("qasm: " + message); }

void AngleParser::skip_space() {
    while (position < text.size() && is_space(text[position])) ++position;
}

// The level is counted before the check, so 256 nested levels pass and the 257th throws; each
// caller undoes it with --depth once its operand is read.
void AngleParser::enter() {
    if (++depth > max_angle_depth) {
        qasm_error("angle expression nested more than " + std::to_string(max_angle_depth) +
                   " levels deep: " + text);
    }
}

double AngleParser::parse_expression() {
    double value = parse_term();
    for (;;) {
        skip_space();
        if (position >= text.size()) return value;
        const char op = text[position];
        if (op != '+' && op != '-') return value;
        ++position;
        const double rhs = parse_term();
        value = op == '+' ? value + rhs : value - rhs;
    }
}

double AngleParser::parse_term() {
    double value = parse_factor();
    for (;;) {
        skip_space();
        if (position >= text.size()) return value;
        const char op = text[position];
        if (op != '*' && op != '/') return value;
        ++position;
        const double rhs = parse_factor();
        value = op == '*' ? value * rhs : value / rhs;
    }
}

double AngleParser::parse_factor() {
    skip_space();
    // An exhausted text falls through to parse_number, where strtod reads nothing and the angle is
    // refused, as with "1+".
    if (position >= text.size()) return parse_number();
    const char c = text[position];
    // A sign applies to one factor, so "-2*3" is (-2)*3 and "--1" is 1; each sign costs a depth
    // level.
    if (c == '+' || c == '-') {
        enter();
        ++position;
        const double value = parse_factor();
        --depth;
        return c == '-' ? -value : value;
    }
    if (c == '(') {
        enter();
        ++position;
        const double value = parse_expression();
        skip_space();
        if (position >= text.size() || text[position] != ')') qasm_error("missing ')' in angle: " + text);
        ++position;
        --depth;
        return value;
    }
    if (is_letter(c) || c == '_') {
        const std::size_t begin = position;
        while (position < text.size() && is_identifier_char(text[position])) ++position;
        const std::string name = text.substr(begin, position - begin);
        // pi is tested before the variables, so a gate parameter named pi reads as the constant.
        if (name == "pi") return pi;
        if (vars != nullptr) {
            const auto found = vars->find(name);
            if (found != vars->end()) return found->second;
        }
        qasm_error("unknown identifier in angle: " + name);
    }
    return parse_number();
}

// strtod stops at the first character it cannot use; a range error (overflow or underflow) is
// refused rather than rounded to infinity or zero.
double AngleParser::parse_number() {
    const char* begin = text.c_str() + position;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(begin, &end);
    if (end == begin || errno == ERANGE) qasm_error("bad angle: " + text);
    position += static_cast<std::size_t>(end - begin);
    return value;
}

double eval_angle(const std::string& text, const AngleVars* vars) {
    if (trim(text).empty()) qasm_error("missing angle parameter");
    AngleParser parser{text, vars};
    const double value = parser.parse_expression();
    while (parser.position < text.size() && is_space(text[parser.position])) ++parser.position;
    if (parser.position != text.size()) qasm_error("bad angle expression: " + text);
    return value;
}

std::vector<double> eval_angle_list(const std::string& text, const AngleVars* vars) {
    std::vector<double> values;
    for (const std::string& piece : split_list(text, ',')) values.push_back(eval_angle(piece, vars));
    return values;
}

}  // namespace vorn::internal
