#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace vorn::internal {

// Throws std::runtime_error with "qasm: " in front of the message: the one error channel of the
// reader.
[[noreturn]] void qasm_error(const std::string& message);

// Identifiers an angle may name besides "pi": a gate's formal parameters inside its body.
using AngleVars = std::map<std::string, double>;

// Every "(", "-" and "+" of an angle costs one level of recursion; deeper texts are refused so
// that no input can exhaust the stack.
inline constexpr std::size_t max_angle_depth = 256;

// One evaluation by recursive descent over the raw characters:
//   expression = term { ("+" | "-") term }
//   term       = factor { ("*" | "/") factor }
//   factor     = "+" factor | "-" factor | "(" expression ")" | identifier | number
struct AngleParser {
    const std::string& text;
    const AngleVars* vars;
    std::size_t position = 0;
    std::size_t depth = 0;

    double parse_expression();
    double parse_term();
    double parse_factor();

private:
    void skip_space();
    void enter();
    double parse_number();
};

// The value of one angle expression, in radians.
double eval_angle(const std::string& text, const AngleVars* vars);

// The values of a comma-separated list; empty pieces are dropped, so "" gives no values.
std::vector<double> eval_angle_list(const std::string& text, const AngleVars* vars);

}  // namespace vorn::internal
