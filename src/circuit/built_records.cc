#include "circuit/built_records.h"

#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "circuit/condition.h"
#include "circuit/gate_catalog.h"
#include "circuit/messages.h"

namespace vorn::internal {
namespace {

[[noreturn]] void refuse(const std::string& what) { throw std::invalid_argument(unbuilt_message(what)); }

std::string count_of(std::size_t n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// Labels are free text, but text: a label Python cannot decode would make the record unreadable.
void require_text_label(const Gate& gate, const char* name) {
    if (!valid_utf8(gate.label)) refuse(std::string(name) + " with a label that is not UTF-8");
}

// A block or a conditioned operation: its sub-circuit placed on exactly as many qubits as it has.
// `article` goes before `sub_name` ("a sub-circuit", "an operation").
void require_placed_sub(const Gate& gate, const char* name, const char* article, const char* sub_name) {
    if (!gate.sub) refuse(std::string(name) + " without " + article + " " + sub_name);
    if (gate.qubits.size() != gate.sub->n_qubits()) {
        refuse(std::string(name) + " on " + count_of(gate.qubits.size(), "qubit") + " with a " +
               std::to_string(gate.sub->n_qubits()) + "-qubit " + sub_name);
    }
}

}  // namespace

bool valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t code = 0;
        std::uint32_t smallest = 0;
        if ((lead >> 5) == 0x6) {
            length = 2, code = lead & 0x1fu, smallest = 0x80;
        } else if ((lead >> 4) == 0xe) {
            length = 3, code = lead & 0x0fu, smallest = 0x800;
        } else if ((lead >> 3) == 0x1e) {
            length = 4, code = lead & 0x07u, smallest = 0x10000;
        } else {
            return false;
        }
        if (text.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xc0u) != 0x80u) return false;
            code = (code << 6) | (next & 0x3fu);
        }
        if (code < smallest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
        i += length;
    }
    return true;
}

void require_unused_fields_empty(const Gate& gate, const char* name, UsedFields used) {
    if (!used.label && !gate.label.empty()) refuse(std::string(name) + " with a label");
    if (!used.sub && gate.sub) refuse(std::string(name) + " with a sub-circuit");
    if (!used.clbit && gate.clbit != 0)
        refuse(std::string(name) + " with classical bit " + std::to_string(gate.clbit));
}

void require_counts(const Gate& gate, const char* name, std::size_t n_qubits, std::size_t n_angles) {
    if (gate.qubits.size() != n_qubits) {
        refuse(std::string(name) + " on " + count_of(gate.qubits.size(), "qubit") + " (" + name +
               " acts on " + std::to_string(n_qubits) + ")");
    }
    if (gate.params.size() != n_angles) {
        refuse(std::string(name) + " with " + count_of(gate.params.size(), "angle") + " (" + name +
               " takes " + std::to_string(n_angles) + ")");
    }
}

// A builder writes expressions only on a gate with angles, one per angle, at least one of them not
// a constant, each angle holding its expression's constant.
void require_built_expressions(const Gate& gate, const GateInfo& row) {
    const std::string name = row.name;
    if (row.type != RecordType::gate || row.n_angles == 0) refuse(name + " with angle expressions");
    if (gate.angle_exprs.size() != gate.params.size()) refuse(name + " with a wrong count of angle expressions");
    bool free = false;
    for (std::size_t i = 0; i < gate.params.size(); ++i) {
        free = free || !gate.angle_exprs[i].is_constant();
        if (std::bit_cast<std::uint64_t>(gate.params[i]) != std::bit_cast<std::uint64_t>(gate.angle_exprs[i].constant))
            refuse(name + " with an angle that differs from its expression");
    }
    if (!free) refuse(name + " with angle expressions that are all numbers");
}

// One case per record type, as every walk over records has; the builders' shapes are the catalog's.
void require_built_record(const Gate& gate, std::size_t n_clbits, NoiseRecordCheck noise_check) {
    const GateInfo* row = gate_info(gate.kind);
    if (row == nullptr) {
        // A kind newer than this build and the writer: only Circuit::add stores one, and every
        // part of the library passes over it.
        require_text_label(gate, "a record of unknown kind");
        return;
    }
    const char* name = row->name;
    if (gate.symbolic()) require_built_expressions(gate, *row);
    switch (row->type) {
        case RecordType::gate:
        case RecordType::reset:
            require_counts(gate, name, row->n_qubits, row->n_angles);
            require_unused_fields_empty(gate, name, {});
            return;
        case RecordType::measure:
            require_counts(gate, name, 1, 0);
            require_unused_fields_empty(gate, name, {.clbit = true});
            if (gate.clbit >= n_clbits) {
                refuse("measure into classical bit " + std::to_string(gate.clbit) + " of a " +
                       std::to_string(n_clbits) + "-bit register");
            }
            return;
        case RecordType::barrier:
        case RecordType::probe:
            // Any distinct qubits: decompose and with_noise place probes on a block's qubits.
            require_counts(gate, name, gate.qubits.size(), 0);
            require_unused_fields_empty(gate, name, {.label = true});
            require_text_label(gate, name);
            return;
        case RecordType::block:
            require_placed_sub(gate, name, "a", "sub-circuit");
            require_counts(gate, name, gate.qubits.size(), 0);
            require_unused_fields_empty(gate, name, {.label = true, .sub = true});
            require_text_label(gate, name);
            return;
        case RecordType::conditioned:
            require_placed_sub(gate, name, "an", "operation");
            if (!condition_params_sound(gate.params))
                refuse("conditioned with a condition that no builder writes");
            require_unused_fields_empty(gate, name, {.label = true, .sub = true});
            require_text_label(gate, name);
            return;
        case RecordType::noise:
        case RecordType::readout_error:
            if (noise_check == nullptr) refuse(std::string(name) + ", which this reading cannot check");
            noise_check(gate, n_clbits);
            return;
    }
}

}  // namespace vorn::internal
