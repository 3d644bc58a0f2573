#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "program/inline_list.h"
#include "vorn/circuit.h"
#include "vorn/noise.h"

// One operation of a lowered circuit, the one form every consumer reads: the state-vector runner
// and its planners, the stepper, the tableau, the shot back ends and the density matrix. Blocks and
// conditioned operations are already inlined, every qubit is already a qubit of the state, and
// nothing points back into the circuit: a simulation may outlive the circuit it was made from.
namespace vorn::internal {

using QubitList = InlineList<std::size_t, 4>;

struct Instruction {
    enum class Op : std::uint8_t {
        gate,        // a unitary record on `qubits` with its `angles`; a kind this build does not
                     // know acts on no qubit and changes nothing
        measure,     // one of the circuit's own measurements: qubits[0] into `clbit`
        reset,       // qubits[0] measured where it stands and returned to |0>
        condition,   // the `skip` instructions after it run only when register[bits[i]] equals bit i
                     // of `value` for every i
        channel,     // `channel` on `qubits`; `weights` holds its cumulative Pauli probabilities
                     // when it is a Pauli channel (index as Channel::pauli_probabilities)
        readout,     // flips `clbit` (written by the measurement of qubits[0]) with probability
                     // weights[0] when it holds 0, weights[1] when it holds 1
        probe,       // capture the state under `label`
        fence,       // a barrier, or a measurement inside a block (which writes no bit): nothing
                     // moves across it
        block_edge,  // the start or the end of an inlined block
    };
    Op op = Op::gate;
    GateKind kind = GateKind::id;
    // In the record's role order; bit m of a matrix row or column number stands for qubits[m].
    QubitList qubits;
    InlineList<double, 3> angles;  // gate: as many as its kind reads
    // gate: its dense 2^k x 2^k matrix, row-major, once add_matrices has filled it (the kernels of
    // the state-vector runner work from the kind and angles instead).
    std::vector<std::complex<double>> matrix;
    std::size_t clbit = 0;
    std::vector<std::size_t> bits;
    std::uint64_t value = 0;
    std::size_t skip = 0;
    std::vector<double> weights;
    std::shared_ptr<const Channel> channel;  // shared by every instruction of an equal record
    std::string label;
};

}  // namespace vorn::internal
