/*
 * Turns OpenQASM 2.0 source text into a token list, with each token tagged by the line it starts
 * on, and supplies the error helpers that prefix a message with that line. tokenize walks the text
 * once, character by character. It skips whitespace and both comment forms and finishes with an
 * end token. Cursor's expect methods report failures through qasm_line_error, using describe to
 * show the token that was found instead.
 */
#include "qasm/standard/lexer.h"

#include "qasm/angle_expression.h"
#include "qasm/text.h"

namespace vorn::internal {

// Built by appending: GCC 12 warns falsely (-Wrestrict) about "text" + std::string temporaries.
void qasm_line_error(std::size_t line, const std::string& message) {
    std::string text = "line ";
    text += std::to_string(line);
    text += ": ";
    text += message;
    qasm_error(text);
}

// String tokens get inner quotes so an empty or spaced string stays visible: the string abc shows
// as '"abc"', the identifier x as 'x'.
std::string describe(const Token& token) {
    if (token.type == TokenType::end) return "end of input";
    const std::string quote = token.type == TokenType::string ? "\"" : "";
    std::string text = "'";
    text += quote;
    text += token.text;
    text += quote;
    text += "'";
    return text;
}

namespace {

// The characters a number token may hold after its first digit or point; the text is then checked
// by the number's own grammar: digits, an optional point with digits, an optional exponent.
std::size_t scan_number(const std::string& s, std::size_t i, bool* is_real) {
    // Example: "1.5e-3" takes the digit 1, the point and 5, then the exponent e-3, ending past the
    // 3 with is_real true. For "2e" or "2e+" j stays at the e, so the e starts the next token and
    // the number stays an integer.
    std::size_t j = i;
    while (j < s.size() && is_digit(s[j])) ++j;
    *is_real = false;
    if (j < s.size() && s[j] == '.') {
        *is_real = true;
        ++j;
        while (j < s.size() && is_digit(s[j])) ++j;
    }
    // An exponent is taken only when a digit follows its optional sign; k probes ahead so j moves
    // only in that case.
    if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
        std::size_t k = j + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        if (k < s.size() && is_digit(s[k])) {
            *is_real = true;
            j = k;
            while (j < s.size() && is_digit(s[j])) ++j;
        }
    }
    return j;
}

}  // namespace

std::vector<Token> tokenize(const std::string& s) {
    std::vector<Token> tokens;
    // Lines count from 1 and advance at every newline, including those skipped inside block
    // comments, so each token keeps its true line.
    std::size_t line = 1;
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (is_space(c)) {
            ++i;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            while (i < s.size() && s[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            // An unterminated comment has no closing line, so its error names the line where it
            // opened.
            const std::size_t start = line;
            const std::size_t close = s.find("*/", i + 2);
            if (close == std::string::npos) qasm_line_error(start, "unterminated comment");
            // Newlines inside the comment still count, so tokens after it report their real line.
            for (std::size_t k = i; k < close; ++k) line += s[k] == '\n';
            i = close + 2;
        } else if (is_letter(c) || c == '_') {
            std::size_t j = i;
            while (j < s.size() && is_identifier_char(s[j])) ++j;
            tokens.push_back({TokenType::identifier, s.substr(i, j - i), line});
            i = j;
        } else if (is_digit(c) || (c == '.' && i + 1 < s.size() && is_digit(s[i + 1]))) {
            bool is_real = false;
            const std::size_t j = scan_number(s, i, &is_real);
            tokens.push_back({is_real ? TokenType::real : TokenType::integer, s.substr(i, j - i), line});
            i = j;
        } else if (c == '"') {
            // A string ends at the next quote; meeting a newline or the end of text first is an
            // error, so strings never span lines.
            const std::size_t close = s.find_first_of("\"\n", i + 1);
            if (close == std::string::npos || s[close] != '"') qasm_line_error(line, "unterminated string");
            tokens.push_back({TokenType::string, s.substr(i + 1, close - i - 1), line});
            i = close + 1;
        } else if ((c == '-' && i + 1 < s.size() && s[i + 1] == '>') ||
                   (c == '=' && i + 1 < s.size() && s[i + 1] == '=')) {
            // Two-character symbols are matched before the single-character table, so '->' and
            // '==' become one token; a lone '>' or '=' starts no token and is refused below.
            tokens.push_back({TokenType::symbol, s.substr(i, 2), line});
            i += 2;
        } else if (std::string(";,()[]{}+-*/^").find(c) != std::string::npos) {
            tokens.push_back({TokenType::symbol, std::string(1, c), line});
            ++i;
        } else {
            // Bytes from '!' to '~' are shown as themselves; any other byte, such as a control
            // character or part of a multi-byte sequence, is shown as its decimal value.
            const unsigned char byte = static_cast<unsigned char>(c);
            std::string shown = "unexpected character ";
            if (byte >= 0x21 && byte < 0x7f) {
                shown += '\'';
                shown += c;
                shown += '\'';
            } else {
                shown += "byte ";
                shown += std::to_string(byte);
            }
            qasm_line_error(line, shown);
        }
    }
    // The end token carries the last line reached, so errors at end of input point at the file's
    // final line.
    tokens.push_back({TokenType::end, "", line});
    return tokens;
}

void Cursor::expect(const char* symbol, const std::string& context) {
    // The error uses the previous token's line, where the missing symbol belonged, and shows what
    // came instead.
    if (!at_symbol(symbol)) {
        qasm_line_error(previous_line(),
                        std::string("missing '") + symbol + "' " + context + ", found " + describe(peek()));
    }
    next();
}

// Unlike expect, the error names the line of the offending token itself; on success the identifier
// is taken and returned by reference into the token list.
const Token& Cursor::expect_identifier(const std::string& what) {
    if (peek().type != TokenType::identifier)
        qasm_line_error(peek().line, "expected " + what + ", got " + describe(peek()));
    return next();
}

}  // namespace vorn::internal
