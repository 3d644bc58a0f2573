#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "circuit/condition.h"
#include "circuit/gate_shape.h"
#include "render/columns.h"
#include "vorn/noise.h"

namespace vorn::internal {
namespace {

std::string rotation_label(char axis, double theta) {
    return std::string("R") + axis + "(" + angle_label(theta) + ")";
}

std::string u_label(const std::vector<double>& params) {
    return "U(" + angle_label(params[0]) + "," + angle_label(params[1]) + "," + angle_label(params[2]) + ")";
}

std::string phase_label(double lam) { return "P(" + angle_label(lam) + ")"; }

// The catalog's box text followed by the angles in parentheses, if the kind has any.
std::string catalog_label(const GateInfo& info, const std::vector<double>& params) {
    std::string label = info.label;
    for (std::size_t i = 0; i < info.n_angles; ++i) {
        label += i == 0 ? "(" : ",";
        label += angle_label(params[i]);
    }
    if (info.n_angles != 0) label += ")";
    return label;
}

// The standard gates after the first 24 kinds: a plain box on one qubit, a box with control dots
// for the controlled ones, and a box across all qubits (numbered as in a block) for the others.
Column catalog_column(std::size_t n, const Gate& gate) {
    const GateInfo& info = *gate_info(gate.kind);
    const std::string label = catalog_label(info, gate.params);
    const std::vector<std::size_t> q(gate.qubits.begin(), gate.qubits.begin() + info.n_qubits);
    if (info.n_controls != 0) {
        const std::vector<std::size_t> controls(q.begin(), q.begin() + info.n_controls);
        return multi_controlled_column(n, controls, q[info.n_controls], label);
    }
    if (q.size() == 1) return label_box_column(n, q[0], label);
    return block_box_column(n, q, label);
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
    if (gate_info(gate.kind) == nullptr) return std::nullopt;
    // A record too short for its kind (only Circuit::add can store one) gets no column.
    const GateShape needed = gate_shape(gate.kind);
    if (gate.qubits.size() < needed.n_qubits || gate.params.size() < needed.n_angles) return std::nullopt;

    const std::size_t n = n_qubits;
    const std::vector<std::size_t>& q = gate.qubits;
    const std::vector<double>& p = gate.params;
    switch (gate.kind) {
        case GateKind::h:
            return letter_box_column(n, q[0], "H");
        case GateKind::x:
            return letter_box_column(n, q[0], "X");
        case GateKind::y:
            return letter_box_column(n, q[0], "Y");
        case GateKind::z:
            return letter_box_column(n, q[0], "Z");
        case GateKind::s:
            return letter_box_column(n, q[0], "S");
        case GateKind::sdg:
            return label_box_column(n, q[0], "S\u2020");
        case GateKind::t:
            return letter_box_column(n, q[0], "T");
        case GateKind::tdg:
            return label_box_column(n, q[0], "T\u2020");
        case GateKind::rx:
            return label_box_column(n, q[0], rotation_label('x', p[0]));
        case GateKind::ry:
            return label_box_column(n, q[0], rotation_label('y', p[0]));
        case GateKind::rz:
            return label_box_column(n, q[0], rotation_label('z', p[0]));
        case GateKind::u:
            return label_box_column(n, q[0], u_label(p));
        case GateKind::ch:
            return controlled_box_column(n, q[0], q[1], "H");
        case GateKind::cx:
            return cx_column(n, q[0], q[1]);
        case GateKind::cy:
            return controlled_box_column(n, q[0], q[1], "Y");
        case GateKind::cz:
            return cz_column(n, q[0], q[1]);
        case GateKind::crx:
            return controlled_box_column(n, q[0], q[1], rotation_label('x', p[0]));
        case GateKind::cry:
            return controlled_box_column(n, q[0], q[1], rotation_label('y', p[0]));
        case GateKind::crz:
            return controlled_box_column(n, q[0], q[1], rotation_label('z', p[0]));
        case GateKind::cu:
            return controlled_box_column(n, q[0], q[1], u_label(p));
        case GateKind::cp:
            return controlled_box_column(n, q[0], q[1], phase_label(p[0]));
        case GateKind::swap:
            return swap_column(n, q[0], q[1]);
        case GateKind::ccx:
            return ccx_column(n, q[0], q[1], q[2]);
        case GateKind::cswap:
            return cswap_column(n, q[0], q[1], q[2]);
        case GateKind::measure:
            return measure_column(n, q[0], gate.clbit);
        case GateKind::barrier:
            return barrier_column(n, q);
        case GateKind::block:
            // Drawn from the label and the qubit list alone; the sub-circuit may even be missing.
            return block_box_column(n, q, gate.label);
        case GateKind::probe:
            return probe_column(n);
        case GateKind::reset:
            return label_box_column(n, q[0], "|0>");
        case GateKind::conditioned:
            // A record stored by hand without an operation, or with a condition that no builder
            // makes, draws nothing.
            if (!gate.sub || gate.qubits.size() < gate.sub->n_qubits() || !condition_params_sound(p) ||
                gate.qubits.empty())
                return std::nullopt;
            return conditioned_column(n, gate);
        case GateKind::noise:
            return noise_column(n, gate);
        case GateKind::readout_error:
            return label_box_column(n, q[0], readout_label(p[0], p[1]));
        case GateKind::id:
        case GateKind::sx:
        case GateKind::sxdg:
        case GateKind::rxx:
        case GateKind::rzz:
        case GateKind::csx:
        case GateKind::cu4:
        case GateKind::rccx:
        case GateKind::rc3x:
        case GateKind::c3x:
        case GateKind::c3sqrtx:
        case GateKind::c4x:
            return catalog_column(n, gate);
    }
    return std::nullopt;
}

}  // namespace vorn::internal
