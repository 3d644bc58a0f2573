#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "vorn/circuit.h"

// Whole-circuit operations that people coming from Qiskit reach for: the inverse, one circuit
// composed onto another through a qubit (and classical bit) map, the depth, and comparison by
// value. Each builds its result through Circuit::add, so every record it makes passes the checks a
// builder's record passes, and none of them changes its arguments.
namespace vorn::internal {

// The circuit that undoes `circuit`: its records in reverse order, each replaced by its exact
// inverse (s by sdg, rx(t) by rx(-t), u(t, p, l) by u(-t, -l, -p), a block by a block of its
// sub-circuit's inverse, ...). Barriers and probes stay. A measurement, reset, conditioned
// operation, noise record or readout error cannot be undone: std::invalid_argument naming the
// first such top-level record.
Circuit inverse(const Circuit& circuit);

// Where compose places the other circuit: `qubits[i]` is the base qubit that the other circuit's
// qubit i lands on; `clbits[i]` likewise for classical bits (empty: bit i stays bit i). With
// `front`, the other circuit's records come first.
struct ComposeMap {
    std::vector<std::size_t> qubits;
    std::vector<std::size_t> clbits;
    bool front = false;
};

// A new circuit holding the records of `base` and those of `other` mapped by `map`; it keeps the
// base's width and name, its register grows to every bit the map writes, and it means its
// measurements where they stand when either circuit does.
Circuit compose(const Circuit& base, const Circuit& other, const ComposeMap& map);

// The number of layers: the longest chain of records linked by a shared qubit or classical bit,
// where a block or a conditioned operation counts as one record and barriers and probes count
// as none.
std::size_t depth(const Circuit& circuit);

// The same width, register, measurement meaning and records (kinds, qubits, labels, classical
// bits, angles to the last bit, block sub-circuits by value). Names of circuits are not compared.
bool same_circuit(const Circuit& a, const Circuit& b);

// A copy of the circuit under another name.
Circuit renamed(const Circuit& circuit, const std::string& name);

}  // namespace vorn::internal
