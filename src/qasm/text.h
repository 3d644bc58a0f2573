#pragma once

#include <string>
#include <vector>

// Character rules of the OpenQASM reader. They are the "C" locale classes, written out so that a
// locale set by the host program cannot change how a text is read.
namespace vorn::internal {

inline bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_identifier_char(char c) { return is_letter(c) || is_digit(c) || c == '_'; }

// The text without white space at either end.
std::string trim(const std::string& text);

// The longest prefix of letters, digits and '_'; may be empty.
std::string leading_identifier(const std::string& text);

// The trimmed pieces between the delimiters, empty pieces dropped.
std::vector<std::string> split_list(const std::string& text, char delimiter);

}  // namespace vorn::internal
