#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "circuit/condition.h"
#include "circuit/gate_catalog.h"
#include "circuit/gate_shape.h"
#include "render/columns.h"
#include "vorn/noise.h"

namespace vorn::internal {
namespace {

// The catalog's box text followed by the angles in parentheses, if the kind has any: Rx(π/2),
// U(π/2,0,π), P(π/4).
// An angle that is an expression shows its text: Rx(theta), Ry(2*theta + 0.5).
std::string catalog_label(const GateInfo& row, const Gate& gate) {
    const std::vector<double>& params = gate.params;
    std::string label = row.label;
    for (std::size_t i = 0; i < row.n_angles; ++i) {
        label += i == 0 ? "(" : ",";
        const bool expression = i < gate.angle_exprs.size() && !gate.angle_exprs[i].is_constant();
        label += expression ? expression_text(gate.angle_exprs[i]) : angle_label(params[i]);
    }
    if (row.n_angles != 0) label += ")";
    return label;
}

// A gate as its row draws it: the leading qubits as control dots, the others as one box with the
// label (across all of them, numbered as in a block, when there are several and no controls), or
// a dot or a swap cross on each.
Column catalog_column(std::size_t n, const GateInfo& row, const Gate& gate) {
    const std::vector<std::size_t> controls(gate.qubits.begin(), gate.qubits.begin() + row.n_controls);
    const std::vector<std::size_t> rest(gate.qubits.begin() + row.n_controls, gate.qubits.begin() + row.n_qubits);
    switch (row.glyph) {
        case Glyph::box: {
            const std::string label = catalog_label(row, gate);
            if (!controls.empty()) return controlled_box_column(n, controls, rest[0], label);
            if (rest.size() == 1) return label_box_column(n, rest[0], label);
            return block_box_column(n, rest, label);
        }
        case Glyph::dot:
            return marks_column(n, controls, rest, "\u25A0");  // ■
        case Glyph::cross:
            return marks_column(n, controls, rest, "\u2573");  // ╳
    }
    return wire_column(n);  // a glyph outside the enumeration, which only a cast makes
}

// A channel is a box with its name, across its qubits (numbered as in a block) when it has several.
std::optional<Column> noise_column(std::size_t n, const Gate& gate) {
    std::string label;
    try {
        label = channel_of(gate).name();
    } catch (const std::invalid_argument&) {
        return std::nullopt;  // a record no builder makes draws nothing
    }
    const std::vector<std::size_t> q(gate.qubits.begin(), gate.qubits.begin() + channel_of(gate).n_qubits());
    if (q.size() == 1) return label_box_column(n, q[0], label);
    return block_box_column(n, q, label);
}

std::string readout_label(double p1_given0, double p0_given1) {
    char text[64];
    std::snprintf(text, sizeof text, "RO(%g,%g)", p1_given0, p0_given1);
    return text;
}

}  // namespace

std::optional<Column> gate_column(std::size_t n_qubits, const Gate& gate) {
    const GateInfo* row = gate_info(gate.kind);
    if (row == nullptr) return std::nullopt;
    // A record too short for its kind (only Circuit::add can store one) gets no column.
    const GateShape needed = gate_shape(gate.kind);
    if (gate.qubits.size() < needed.n_qubits || gate.params.size() < needed.n_angles) return std::nullopt;

    const std::size_t n = n_qubits;
    const std::vector<std::size_t>& q = gate.qubits;
    const std::vector<double>& p = gate.params;
    switch (row->type) {
        case RecordType::gate:
            return catalog_column(n, *row, gate);
        case RecordType::measure:
            return measure_column(n, q[0], gate.clbit);
        case RecordType::barrier:
            return barrier_column(n, q);
        case RecordType::block:
            // Drawn from the label and the qubit list alone; the sub-circuit may even be missing.
            return block_box_column(n, q, gate.label);
        case RecordType::probe:
            return probe_column(n);
        case RecordType::reset:
            return label_box_column(n, q[0], row->label);
        case RecordType::conditioned:
            // A record stored by hand without an operation, or with a condition that no builder
            // makes, draws nothing.
            if (!gate.sub || gate.qubits.size() < gate.sub->n_qubits() || !condition_params_sound(p) ||
                gate.qubits.empty())
                return std::nullopt;
            return conditioned_column(n, gate);
        case RecordType::noise:
            return noise_column(n, gate);
        case RecordType::readout_error:
            return label_box_column(n, q[0], readout_label(p[0], p[1]));
    }
    return std::nullopt;
}

}  // namespace vorn::internal
