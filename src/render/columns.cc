#include "render/columns.h"

#include <algorithm>

#include "circuit/angle_text.h"

namespace vorn::internal {
namespace {

const std::string wire = "\u2500";      // ─
const std::string gap_line = "\u2502";  // │
const std::string crossing = "\u253C";  // ┼
const std::string dot = "\u25A0";       // ■
const std::string swap_end = "\u2573";  // ╳
const std::string shade = "\u2591";     // ░

std::string repeat(const std::string& glyph, std::size_t count) {
    std::string text;
    text.reserve(glyph.size() * count);
    for (std::size_t i = 0; i < count; ++i) text += glyph;
    return text;
}

// `width` characters, `mark` at index `at` and `fill` everywhere else.
std::string cells(std::size_t width, std::size_t at, const std::string& mark, const std::string& fill) {
    return repeat(fill, at) + mark + repeat(fill, width - at - 1);
}

bool is_wire_row(std::size_t row) { return row % 2 == 1; }

// Plain wire of the given width on every wire row, spaces on every gap row.
Column plain_column(std::size_t n_qubits, std::size_t width) {
    Column column;
    column.width = width;
    column.rows.reserve(2 * n_qubits + 3);
    const std::string wire_row = repeat(wire, width);
    const std::string gap_row(width, ' ');
    for (std::size_t row = 0; row < 2 * n_qubits + 1; ++row) {
        column.rows.push_back(is_wire_row(row) ? wire_row : gap_row);
    }
    return column;
}

// Rows first..last (inclusive) of a 5-wide column become the vertical connector.
void connect(Column& column, std::size_t first, std::size_t last) {
    for (std::size_t row = first; row <= last; ++row) {
        column.rows[row] = is_wire_row(row) ? "\u2500\u2500\u253C\u2500\u2500" : "  \u2502  ";
    }
}

}  // namespace

std::size_t label_width(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char byte) {
        return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    }));
}

std::string angle_label(double radians) { return angle_text(radians, diagram_angle_style); }

Column wire_column(std::size_t n_qubits) { return plain_column(n_qubits, 5); }

Column label_box_column(std::size_t n_qubits, std::size_t qubit, const std::string& label) {
    const std::size_t inner = label_width(label) + 2;
    Column column = plain_column(n_qubits, inner + 2);
    column.rows[2 * qubit] = "\u250C" + repeat(wire, inner) + "\u2510";
    column.rows[2 * qubit + 1] = "\u2524 " + label + " \u251C";
    column.rows[2 * qubit + 2] = "\u2514" + repeat(wire, inner) + "\u2518";
    return column;
}

// One dot per control and one connector from the topmost to the bottommost qubit, through the box's
// edges where it meets them: the connector meets the top edge when a control is above the target
// and leaves the bottom edge when one is below. The dot and the connector stand at index width/2,
// which is right of the middle for an even width.
Column controlled_box_column(std::size_t n_qubits, const std::vector<std::size_t>& controls,
                               std::size_t target, const std::string& label) {
    const std::size_t width = label_width(label) + 4;
    const std::size_t mid = width / 2;
    Column column = plain_column(n_qubits, width);
    std::size_t low = target;
    std::size_t high = target;
    for (std::size_t c : controls) {
        low = std::min(low, c);
        high = std::max(high, c);
    }
    for (std::size_t row = 2 * low + 1; row <= 2 * high + 1; ++row) {
        column.rows[row] =
            is_wire_row(row) ? cells(width, mid, crossing, wire) : cells(width, mid, gap_line, " ");
    }
    for (std::size_t c : controls) column.rows[2 * c + 1] = cells(width, mid, dot, wire);
    const std::string top_mark = low < target ? "\u2534" : wire;      // ┴
    const std::string bottom_mark = target < high ? "\u252C" : wire;  // ┬
    column.rows[2 * target] = "\u250C" + cells(width - 2, mid - 1, top_mark, wire) + "\u2510";
    column.rows[2 * target + 1] = "\u2524 " + label + " \u251C";
    column.rows[2 * target + 2] = "\u2514" + cells(width - 2, mid - 1, bottom_mark, wire) + "\u2518";
    return column;
}

// The box spans the rows from the smallest to the largest of the block's qubits. Each covered wire
// that belongs to the block shows its position in the block's qubit list at the left; the label
// stands right-aligned on the middle row. `inner` leaves room for the widest position, a space and
// the label, so the two never meet on a shared row.
Column block_box_column(std::size_t n_qubits, const std::vector<std::size_t>& qubits,
                        const std::string& label) {
    const std::string text = label.empty() ? "circ" : label;
    const std::string digits = qubits.empty() ? "0" : std::to_string(qubits.size() - 1);
    const std::size_t inner = digits.size() + label_width(text) + 1;
    Column column = plain_column(n_qubits, inner + 2);
    if (qubits.empty()) return column;

    const auto [low, high] = std::minmax_element(qubits.begin(), qubits.end());
    const std::size_t first = *low;
    const std::size_t last = *high;
    std::vector<std::string> positions(last - first + 1);
    for (std::size_t i = 0; i < qubits.size(); ++i) positions[qubits[i] - first] = std::to_string(i);

    const std::size_t label_row = first + last + 1;
    const std::size_t text_width = label_width(text);
    column.rows[2 * first] = "\u250C" + repeat(wire, inner) + "\u2510";
    for (std::size_t row = 2 * first + 1; row <= 2 * last + 1; ++row) {
        // Inside the box every cell is one byte (a space or a digit) until the label goes in.
        std::string inside(inner, ' ');
        if (is_wire_row(row)) {
            const std::string& position = positions[(row - 1) / 2 - first];
            inside.replace(0, position.size(), position);
        }
        if (row == label_row) inside.replace(inner - text_width, text_width, text);
        column.rows[row] = is_wire_row(row) ? "\u2524" + inside + "\u251C" : gap_line + inside + gap_line;
    }
    column.rows[2 * last + 2] = "\u2514" + repeat(wire, inner) + "\u2518";
    return column;
}

// A 5-wide column: the connector from the topmost to the bottommost qubit, a dot on each control
// and `mark` on each marked qubit.
Column marks_column(std::size_t n_qubits, const std::vector<std::size_t>& controls,
                    const std::vector<std::size_t>& marked, const std::string& mark) {
    Column column = wire_column(n_qubits);
    std::size_t low = marked[0];
    std::size_t high = marked[0];
    for (const std::vector<std::size_t>* qubits : {&controls, &marked}) {
        for (std::size_t q : *qubits) {
            low = std::min(low, q);
            high = std::max(high, q);
        }
    }
    connect(column, 2 * low + 1, 2 * high + 1);
    for (std::size_t c : controls) column.rows[2 * c + 1] = cells(5, 2, dot, wire);
    for (std::size_t m : marked) column.rows[2 * m + 1] = cells(5, 2, mark, wire);
    return column;
}

// The bit number is centred under the line while it has at most four digits; longer numbers start
// at the left edge and are cut to the column's five characters.
Column measure_column(std::size_t n_qubits, std::size_t qubit, std::size_t clbit) {
    Column column = wire_column(n_qubits);
    column.rows[2 * qubit] = "\u250C\u2500\u2500\u2500\u2510";
    column.rows[2 * qubit + 1] = "\u2524 M \u251C";
    column.rows[2 * qubit + 2] = "\u2514\u2500\u2565\u2500\u2518";
    for (std::size_t row = 2 * qubit + 3; row < 2 * n_qubits + 1; ++row) {
        column.rows[row] = is_wire_row(row) ? "\u2500\u2500\u256B\u2500\u2500" : "  \u2551  ";
    }
    column.rows.push_back("\u2550\u2550\u2569\u2550\u2550");
    const std::string digits = std::to_string(clbit);
    const std::size_t offset = digits.size() <= 4 ? (5 - digits.size()) / 2 : 0;
    std::string field(5, ' ');
    field.replace(offset, std::min(digits.size(), 5 - offset), digits, 0, 5 - offset);
    column.rows.push_back(field);
    return column;
}

// The shading covers the wires of the barrier's qubits and every gap row from just above its
// first qubit to just below its last; a wire in between that is not part of the barrier stays
// visible.
Column barrier_column(std::size_t n_qubits, const std::vector<std::size_t>& qubits) {
    Column column = plain_column(n_qubits, 1);
    if (qubits.empty()) return column;
    const auto [low, high] = std::minmax_element(qubits.begin(), qubits.end());
    for (std::size_t row = 2 * *low; row <= 2 * *high + 2; row += 2) column.rows[row] = shade;
    for (std::size_t q : qubits) column.rows[2 * q + 1] = shade;
    return column;
}

Column probe_column(std::size_t n_qubits) { return plain_column(n_qubits, 1); }

}  // namespace vorn::internal
