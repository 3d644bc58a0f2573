#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Tokens of OpenQASM 2.0 as the language defines them, each with the line it starts on, for the
// standard reader. Comments ("//" to the end of the line, and "/* ... */") are dropped.
namespace vorn::internal {

enum class TokenType {
    identifier,  // also the keywords: the parser tells them apart
    integer,     // digits only
    real,        // a number with a point or an exponent
    string,      // "..." without the quotes
    symbol,      // ; , ( ) [ ] { } + - * / ^ -> ==
    end,         // after the last token
};

struct Token {
    TokenType type;
    std::string text;
    std::size_t line;
};

// Throws through qasm_error with the line for a character that starts no token, an unterminated
// string or block comment.
std::vector<Token> tokenize(const std::string& source);

// "qasm: line N: " + message, as std::runtime_error.
[[noreturn]] void qasm_line_error(std::size_t line, const std::string& message);

// A token as error texts show it: the text in quotes, or "end of input".
std::string describe(const Token& token);

// Reading position in a token list that ends with an `end` token.
class Cursor {
public:
    explicit Cursor(const std::vector<Token>& tokens) : tokens_(tokens) {}

    const Token& peek() const { return tokens_[position_]; }
    const Token& next() {
        const Token& token = tokens_[position_];
        if (token.type != TokenType::end) ++position_;
        return token;
    }
    // The line of the last token taken: a missing ';' or bracket belongs there, not to the line
    // of whatever follows.
    std::size_t previous_line() const { return position_ == 0 ? 1 : tokens_[position_ - 1].line; }
    bool at_symbol(const char* symbol) const {
        return peek().type == TokenType::symbol && peek().text == symbol;
    }
    bool at_end() const { return peek().type == TokenType::end; }
    // Takes the symbol or reports "missing 'x' <context>, found 'y'".
    void expect(const char* symbol, const std::string& context);
    // Takes an identifier or reports "expected <what>, got 'y'".
    const Token& expect_identifier(const std::string& what);

private:
    const std::vector<Token>& tokens_;
    std::size_t position_ = 0;
};

}  // namespace vorn::internal
