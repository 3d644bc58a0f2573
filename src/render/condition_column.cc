#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "circuit/condition.h"
#include "render/columns.h"

// A conditioned operation is drawn as its operation (the gate's own column, or a box over its
// qubits) with a double line from under its lowest qubit down to the classical register, where
// "=value" stands under the junction, the way a measurement shows its bit.
namespace vorn::internal {
namespace {

std::vector<std::string> characters(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;
        while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80)
            ++length;
        out.push_back(text.substr(i, length));
        i += length;
    }
    return out;
}

std::string joined(const std::vector<std::string>& cells) {
    std::string text;
    for (const std::string& cell : cells) text += cell;
    return text;
}

bool blank(const std::string& cell) { return cell == " "; }

// The operation's column: the single record's own, or a box across the qubits for anything larger.
Column operation_column(std::size_t n, const Gate& gate) {
    if (gate.sub && gate.sub->dag().nodes.size() == 1) {
        Gate inner = gate.sub->dag().nodes[0].gate;
        bool mapped = inner.kind != GateKind::block && inner.kind != GateKind::conditioned;
        for (std::size_t& q : inner.qubits) {
            if (q >= gate.qubits.size()) mapped = false;
            if (mapped) q = gate.qubits[q];
        }
        if (mapped) {
            if (inner.kind == GateKind::measure) return measure_column(n, inner.qubits[0], inner.clbit);
            if (std::optional<Column> column = gate_column(n, inner)) return *column;
        }
    }
    const std::string label = gate.label.empty() ? "if" : gate.label;
    return block_box_column(n, gate.qubits, label);
}

}  // namespace

Column conditioned_column(std::size_t n, const Gate& gate) {
    Column column = operation_column(n, gate);
    column.rows.resize(2 * n + 1);  // a conditioned measurement draws its own line below
    std::size_t lowest = 0;
    for (const std::size_t q : gate.qubits) lowest = std::max(lowest, q);
    const std::size_t middle = column.width / 2;
    const std::size_t below = 2 * lowest + 2;
    std::vector<std::string> cells = characters(column.rows[below]);
    cells[middle] = blank(cells[middle]) ? "\u2551" : "\u2565";
    column.rows[below] = joined(cells);
    for (std::size_t row = below + 1; row < 2 * n + 1; ++row) {
        cells = characters(column.rows[row]);
        cells[middle] = row % 2 == 1 ? "\u256B" : "\u2551";
        column.rows[row] = joined(cells);
    }
    std::string value = "=";
    value += std::to_string(read_condition(gate).value);
    // The value may be wider than the operation: widen every row on the right.
    if (value.size() > column.width) {
        const std::size_t extra = value.size() - column.width;
        for (std::size_t row = 0; row < column.rows.size(); ++row) {
            const std::string fill = row % 2 == 1 ? "\u2500" : " ";
            for (std::size_t i = 0; i < extra; ++i) column.rows[row] += fill;
        }
        column.width = value.size();
    }
    std::vector<std::string> register_row(column.width, "\u2550");
    register_row[middle] = "\u2569";
    column.rows.push_back(joined(register_row));
    std::string under(column.width, ' ');
    const std::size_t start = std::min(middle, column.width - value.size());
    under.replace(start, value.size(), value);
    column.rows.push_back(under);
    return column;
}

}  // namespace vorn::internal
