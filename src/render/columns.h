#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "vorn/circuit.h"

// The diagram is a row of columns, one per gate. A column for an n-qubit circuit holds 2n+1 rows:
// row 2q+1 is the wire of qubit q, the even rows are the gaps around the wires. Only the measure
// column carries two more rows (its classical-register glyphs); the diagram appends those rows to
// every other column itself.
namespace vorn::internal {

struct Column {
    std::vector<std::string> rows;
    // Display columns of every row: all rows of a column are equally wide.
    std::size_t width = 0;
};

// The number of UTF-8 characters of `text` (bytes that are not continuation bytes); each one
// takes one display column.
std::size_t label_width(const std::string& text);

// The angle as it appears inside a box: "0", a multiple of π such as "3π/4", or the decimal.
std::string angle_label(double radians);

Column wire_column(std::size_t n_qubits);
Column label_box_column(std::size_t n_qubits, std::size_t qubit, const std::string& label);
// A box with the label on the target and a dot on each control.
Column controlled_box_column(std::size_t n_qubits, const std::vector<std::size_t>& controls, std::size_t target,
                             const std::string& label);
// A box across the qubits, each numbered by its position in the list, the label on the middle row.
Column block_box_column(std::size_t n_qubits, const std::vector<std::size_t>& qubits,
                        const std::string& label);
// Dots on the controls and `mark` (a dot, a swap cross) on each of `marked`, joined by one line.
Column marks_column(std::size_t n_qubits, const std::vector<std::size_t>& controls,
                    const std::vector<std::size_t>& marked, const std::string& mark);
// 2n+3 rows: the line down to the classical register and the bit number under it.
Column measure_column(std::size_t n_qubits, std::size_t qubit, std::size_t clbit);
Column barrier_column(std::size_t n_qubits, const std::vector<std::size_t>& qubits);
Column probe_column(std::size_t n_qubits);
// 2n+3 rows: the operation of a conditioned record with a double line down to the classical
// register and "=value" under it. The record must be sound (an operation, a readable condition).
Column conditioned_column(std::size_t n_qubits, const Gate& gate);

// The column of one gate record, or nothing for a kind that has no column and for a record with
// fewer qubits or angles than its kind uses (only a record stored by hand through Circuit::add can
// be that short; drawing it from the entries it has would read past its lists).
std::optional<Column> gate_column(std::size_t n_qubits, const Gate& gate);

}  // namespace vorn::internal
