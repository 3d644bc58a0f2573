/*
 * Slices text for the OpenQASM reader with the header's fixed character classes: it trims white
 * space, takes a leading identifier, and splits text into trimmed pieces.
 */
#include "qasm/text.h"

namespace vorn::internal {

std::string trim(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_space(text[begin])) ++begin;
    while (end > begin && is_space(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::string leading_identifier(const std::string& text) {
    std::size_t end = 0;
    while (end < text.size() && is_identifier_char(text[end])) ++end;
    return text.substr(0, end);
}

std::vector<std::string> split_list(const std::string& text, char delimiter) {
    std::vector<std::string> pieces;
    std::size_t begin = 0;
    // The <= lets the piece after the last delimiter be read, and end + 1 then passes the size and
    // stops the loop. For example, "a, ,b" split on ',' gives "a" and "b".
    while (begin <= text.size()) {
        std::size_t end = text.find(delimiter, begin);
        if (end == std::string::npos) end = text.size();
        std::string piece = trim(text.substr(begin, end - begin));
        if (!piece.empty()) pieces.push_back(std::move(piece));
        begin = end + 1;
    }
    return pieces;
}

}  // namespace vorn::internal
