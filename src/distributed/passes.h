#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "distributed/layout.h"
#include "program/program.h"
#include "statevector/wide_fusion.h"
#include "vorn/statevector.h"

// The passes a single-process run makes over the state, in its order, each applied to a slice
// through the same kernels with the qubits where the layout holds them. The exact rule's groups
// and wide fusion's plan, schedule and product start are those of the single-process runners
// (fused_runner.cc, wide_runner.cc), made on the whole program and the whole qubit count, so every
// amplitude gets the same products in the same order.
namespace vorn::internal {

struct Pass {
    enum class Kind {
        gate,      // one gate through its own kernel
        exact,     // consecutive gates of the exact rule, as one dense matrix
        dense,     // a dense block of wide fusion
        diagonal,  // a run of diagonal gates of wide fusion: needs no qubit local
        probe,     // the exact rule's probe: no pass over the state; where a capturing run takes it
    };
    Kind kind;
    std::vector<std::size_t> qubits;         // circuit qubits; all local but what local_needs leaves out
    std::vector<std::size_t> instructions;   // program indices, in the order they apply
    std::size_t step = 0;                    // dense, diagonal: the plan's step
};

struct PassList {
    std::vector<Pass> passes;
    std::vector<WideStep> plan;   // wide fusion's plan, which dense and diagonal passes index
    ProductStart start;           // wide fusion's product start (no factors: none)
};

PassList make_passes(const Program& program, const RunOptions& options);

// The circuit qubits a pass needs at local index bits: all of its qubits, but for a lone gate not
// the controls its kernel can leave out (held_control_roles). Where such a control sits at a global
// bit, apply_pass applies the rest of the gate on a process whose own bit sets it and nothing on
// the others: no message.
std::vector<std::size_t> local_needs(const Program& program, const Pass& pass);

// A pass with its index bits and matrix worked out once, to apply to the whole slice or to blocks of
// it: a block of aligned amplitudes of the slice, put in a state of its own, that holds whole groups
// of the pass (every local bit the pass reads lies inside the block). Each amplitude gets from
// the result what it gets when the pass runs over the whole slice: the kernels' arithmetic depends
// on no bit position above the pinned ones, nor on the state's size. Only for passes that
// goes_by_blocks accepts; the others, as apply_pass.
std::function<void(State&)> ready_pass(const Program& program, const PassList& list, const Pass& pass,
                                       const Layout& layout, std::size_t n_qubits, std::size_t local_bits,
                                       std::size_t first_index);

// Whether blocks of the slice can take the pass: not a diagonal run (it reads the slice's place in
// the whole index) nor a probe (no pass over the state).
bool goes_by_blocks(const Pass& pass);

// 1 + the highest local index bit (below local_bits) a qubit of the pass sits at, leaving out bit
// `except`; 0 when there is none.
std::size_t local_span(const Pass& pass, const Layout& layout, std::size_t local_bits, std::size_t except);

// Applies one pass to the slice of process `rank` (the slice's own bits are the low `local` bits
// of the index), with circuit qubit q at index bit layout.bit_of(q).
void apply_pass(State& slice, const Program& program, const PassList& list, const Pass& pass,
                const Layout& layout, std::size_t n_qubits, std::size_t first_index);

}  // namespace vorn::internal
