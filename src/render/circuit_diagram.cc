#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "circuit/gate_catalog.h"
#include "render/columns.h"
#include "vorn/circuit.h"

namespace vorn {
namespace {

using internal::Column;
using internal::RecordType;

// (display column counted from the start of a row line, text) of a barrier label or a probe.
using Annotation = std::pair<std::size_t, std::string>;

// One label per text row, all of one width: the qubit labels left-aligned with at least one space
// after the widest, the classical-register label right-aligned, blanks on the gap rows.
std::vector<std::string> row_labels(std::size_t n_qubits, std::size_t n_clbits) {
    const std::string register_label = "c: " + std::to_string(n_clbits) + "/";
    std::size_t width = ("q_" + std::to_string(n_qubits - 1) + ":").size() + 1;
    if (n_clbits > 0) width = std::max(width, register_label.size());

    std::vector<std::string> labels;
    for (std::size_t q = 0; q < n_qubits; ++q) {
        labels.emplace_back(width, ' ');
        std::string qubit_label = "q_" + std::to_string(q) + ":";
        labels.push_back(qubit_label + std::string(width - qubit_label.size(), ' '));
    }
    labels.emplace_back(width, ' ');
    if (n_clbits > 0) {
        labels.push_back(std::string(width - register_label.size(), ' ') + register_label);
        labels.emplace_back(width, ' ');
    }
    return labels;
}

// The characters of a label, each a lead byte with its continuation bytes. Stray continuation
// bytes at the very start join the first character, so no byte of the label is lost.
std::vector<std::string> characters(const std::string& text) {
    std::vector<std::string> result;
    bool lead_seen = false;
    for (char byte : text) {
        const bool continuation = (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
        if (result.empty() || (!continuation && lead_seen)) result.emplace_back();
        lead_seen = lead_seen || !continuation;
        result.back() += byte;
    }
    return result;
}

// A line of one-character cells; writing past its end pads it with spaces first.
class CellLine {
public:
    void put(std::size_t cell, std::string character) {
        if (cells_.size() <= cell) cells_.resize(cell + 1, " ");
        cells_[cell] = std::move(character);
    }
    void pad_to(std::size_t count) {
        if (cells_.size() < count) cells_.resize(count, " ");
    }
    std::string text() const {
        std::string line;
        for (const std::string& cell : cells_) line += cell;
        return line + "\n";
    }

private:
    std::vector<std::string> cells_;
};

// Later labels overwrite earlier ones from their own start on.
std::string barrier_label_line(const std::vector<Annotation>& labels) {
    CellLine line;
    for (const auto& [position, label] : labels) {
        line.pad_to(position);
        const std::vector<std::string> chars = characters(label);
        for (std::size_t i = 0; i < chars.size(); ++i) line.put(position + i, chars[i]);
    }
    return line.text();
}

// An arrow under each probe column and its label centred under the arrow (for an even length the
// arrow stands over the character left of the middle), moved right as far as needed to start at
// the line's first cell.
std::string probe_lines(const std::vector<Annotation>& probes) {
    CellLine arrows;
    CellLine labels;
    for (const auto& [position, label] : probes) {
        arrows.put(position, "\u2191");  // ↑
        const std::vector<std::string> chars = characters(label);
        if (chars.empty()) continue;
        const std::size_t back = (chars.size() - 1) / 2;
        const std::size_t start = position >= back ? position - back : 0;
        for (std::size_t i = 0; i < chars.size(); ++i) labels.put(start + i, chars[i]);
    }
    return arrows.text() + labels.text();
}

}  // namespace

// Every gate gets a column of its own, in insertion order, so the diagram is exactly as wide as
// the sum of its gate columns; no packing of gates on disjoint qubits is attempted.
std::string Circuit::print() const {
    const std::size_t n = n_qubits_;
    const std::size_t m = n_clbits_;
    if (n == 0) return "";

    const std::vector<std::string> labels = row_labels(n, m);
    std::vector<Column> columns;
    std::vector<Annotation> barrier_labels;
    std::vector<Annotation> probes;
    std::size_t position = labels[0].size();

    // Completes a column with the classical-register rows when there is a register.
    const auto push_column = [&](Column column) {
        if (m > 0) {
            std::string register_row;
            for (std::size_t i = 0; i < column.width; ++i) register_row += "\u2550";  // ═
            column.rows.push_back(std::move(register_row));
            column.rows.emplace_back(column.width, ' ');
        }
        position += column.width;
        columns.push_back(std::move(column));
    };

    for (const DagNode& node : dag_.nodes) {
        const Gate& gate = node.gate;
        std::optional<Column> column = internal::gate_column(n, gate);
        if (!column) continue;
        switch (internal::gate_info(gate.kind)->type) {
            case RecordType::measure:
            case RecordType::conditioned:
                // Already carries its own classical-register rows.
                position += column->width;
                columns.push_back(std::move(*column));
                continue;
            case RecordType::barrier:
                if (!gate.label.empty()) barrier_labels.emplace_back(position, gate.label);
                break;
            case RecordType::probe:
                probes.emplace_back(position, gate.label);
                break;
            case RecordType::gate:
            case RecordType::block:
            case RecordType::reset:
            case RecordType::noise:
            case RecordType::readout_error:
                break;
        }
        push_column(std::move(*column));
    }
    // An empty circuit still shows its wires. A circuit whose records all draw nothing (unknown
    // kinds, records stored by hand too short for their kind) is not empty and shows bare labels.
    if (dag_.nodes.empty()) push_column(internal::wire_column(n));

    std::string text;
    if (!barrier_labels.empty()) text += barrier_label_line(barrier_labels);
    for (std::size_t row = 0; row < labels.size(); ++row) {
        text += labels[row];
        for (const Column& column : columns) text += column.rows[row];
        text += "\n";
    }
    if (!probes.empty()) text += probe_lines(probes);
    return text;
}

}  // namespace vorn
