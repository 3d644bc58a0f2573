#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vorn/circuit.h"

// A circuit lowered for the density-matrix method: blocks and conditioned operations inlined with
// their qubit maps into a flat list of steps, a condition being one step that covers the `skip`
// steps of its operation. The measurements (and readout errors) that no quantum step follows form
// the tail: they only read the final diagonal, so they never split the density matrix.
namespace vorn::internal {

struct DensityStep {
    enum class Op : std::uint8_t { unitary, channel, measure, reset, condition, readout };
    Op op = Op::unitary;
    std::vector<std::size_t> qubits;
    // unitary: its dense matrix; channel: its Kraus matrices (each 2^k x 2^k, row-major, bit m of a
    // row or column number for qubits[m]).
    std::vector<std::complex<double>> matrix;
    std::vector<std::vector<std::complex<double>>> kraus;
    // measure: the classical bit written; readout: the classical bit flipped.
    std::size_t clbit = 0;
    // readout: p(read 1 | wrote 0) and p(read 0 | wrote 1).
    double p1_given0 = 0.0;
    double p0_given1 = 0.0;
    // condition: bit i of `value` is compared with register[bits[i]]; `skip` steps follow that
    // belong to the operation.
    std::vector<std::size_t> bits;
    std::uint64_t value = 0;
    std::size_t skip = 0;
};

struct DensityProgram {
    std::size_t n_qubits = 0;
    std::size_t n_clbits = 0;
    std::vector<DensityStep> steps;
    // Only measure and readout steps.
    std::vector<DensityStep> tail;
};

// With `in_place` (the circuit is simulated shot by shot) every measurement acts where it stands;
// otherwise every top-level measurement, with the readout errors on its bit, reads the final state
// and goes to the tail in circuit order. Refuses malformed records with std::invalid_argument.
DensityProgram lower_for_density(const Circuit& circuit, bool in_place);

}  // namespace vorn::internal
