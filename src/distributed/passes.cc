/*
 * Turns a program into the ordered passes a distributed run makes over its slices, and each pass
 * into a function on a slice. make_passes groups gates by the exact rule or follows wide fusion's
 * plan. local_needs tells the swap planner which qubits a pass must have local. Once the layout
 * holds them, ready_pass maps qubits to index bits, builds the pass's matrix or terms once and
 * captures them in the closure it returns; apply_pass readies a pass and runs it over the whole
 * slice.
 */
#include "distributed/passes.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

#include "statevector/gate_matrix.h"
#include "statevector/kernels.h"

namespace vorn::internal {
namespace {

// The exact rule of fused_runner.cc: consecutive gates that stay on the qubits of the group's first
// gate are one pass; anything but a gate closes the group. Probes stay in the list, where a run that
// captures them takes the state.
void exact_passes(const Program& program, std::vector<Pass>& passes) {
    // The group's qubits are those of its first gate and never grow, so every later gate in it
    // acts only on them.
    Pass group{Pass::Kind::exact, {}, {}, 0};
    auto flush = [&] {
        // A lone gate runs through its own kernel; two or more gates make an exact pass only when
        // the group has qubits.
        if (group.instructions.size() == 1) {
            passes.push_back({Pass::Kind::gate, group.qubits, group.instructions, 0});
        } else if (!group.instructions.empty() && !group.qubits.empty()) {
            passes.push_back(group);
        }
        group.instructions.clear();
        group.qubits.clear();
    };
    for (std::size_t i = 0; i < program.size(); ++i) {
        const Instruction& instruction = program[i];
        if (instruction.op != Instruction::Op::gate) {
            flush();
            // A probe keeps only its program index, while any other non-gate instruction just
            // closes the group.
            if (instruction.op == Instruction::Op::probe) passes.push_back({Pass::Kind::probe, {}, {i}, 0});
            continue;
        }
        // With a group on qubits {2, 5}, a gate on 5 joins it, and a gate on {5, 7} starts a new
        // group on {5, 7}.
        const bool covered = std::all_of(instruction.qubits.begin(), instruction.qubits.end(), [&](std::size_t q) {
            return std::find(group.qubits.begin(), group.qubits.end(), q) != group.qubits.end();
        });
        if (group.instructions.empty() || !covered) {
            flush();
            group.qubits.assign(instruction.qubits.begin(), instruction.qubits.end());
        }
        group.instructions.push_back(i);
    }
    flush();
}

void wide_passes(const Program& program, const RunOptions& options, PassList& list) {
    list.plan = plan_wide(program, options.block_qubits);
    list.start = plan_product_start(program, list.plan, program.n_qubits);
    // With no product factors no step counts as done; otherwise the steps the product start covers
    // are passed to execution_order as done.
    const std::vector<bool> done =
        list.start.factors.empty() ? std::vector<bool>(list.plan.size(), false) : list.start.covered;
    for (std::size_t s : execution_order(list.plan, done, program.n_qubits, wide_chunk_qubits)) {
        const WideStep& step = list.plan[s];
        switch (step.kind) {
            case WideStep::Kind::gate:
                list.passes.push_back({Pass::Kind::gate, step.qubits, step.instructions, s});
                break;
            case WideStep::Kind::dense:
                list.passes.push_back({Pass::Kind::dense, step.qubits, step.instructions, s});
                break;
            case WideStep::Kind::diagonal:
                list.passes.push_back({Pass::Kind::diagonal, {}, step.instructions, s});
                break;
            // Probe and fence steps make no pass, so a wide list holds no probe passes.
            case WideStep::Kind::probe:
            case WideStep::Kind::fence:
                break;
        }
    }
}

}  // namespace

PassList make_passes(const Program& program, const RunOptions& options) {
    PassList list;
    switch (options.fusion) {
        case Fusion::Exact:
            exact_passes(program, list.passes);
            return list;
        case Fusion::Wide:
            wide_passes(program, options, list);
            return list;
    }
    throw std::invalid_argument("vorn: unknown fusion mode");
}

std::vector<std::size_t> local_needs(const Program& program, const Pass& pass) {
    if (pass.kind != Pass::Kind::gate) return pass.qubits;
    const Instruction& gate = program[pass.instructions[0]];
    // Bit m of held set means the gate's qubit m may stay global. For example, a gate on qubits
    // {3, 8} with held 0b01 needs only qubit 8 local.
    const unsigned held = held_control_roles(gate.kind);
    std::vector<std::size_t> needs;
    for (std::size_t m = 0; m < gate.qubits.size(); ++m)
        if ((held >> m & 1u) == 0) needs.push_back(gate.qubits[m]);
    return needs;
}

std::function<void(State&)> ready_pass(const Program& program, const PassList& list, const Pass& pass,
                                       const Layout& layout, std::size_t n_qubits, std::size_t local_bits,
                                       std::size_t first_index) {
    std::vector<std::size_t> bits(pass.qubits.size());
    for (std::size_t m = 0; m < bits.size(); ++m) bits[m] = layout.bit_of(pass.qubits[m]);
    switch (pass.kind) {
        case Pass::Kind::gate: {
            const Instruction& gate = program[pass.instructions[0]];
            std::vector<std::size_t> gate_bits(gate.qubits.size());
            unsigned held = 0;
            for (std::size_t m = 0; m < gate_bits.size(); ++m) {
                gate_bits[m] = layout.bit_of(gate.qubits[m]);
                if (gate_bits[m] < local_bits) continue;
                // A control at a global bit (local_needs left it there): this process's own bit says
                // whether the gate acts on its slice at all.
                if ((first_index >> gate_bits[m] & 1u) == 0) return [](State&) {};
                // With 20 local bits and a control at bit 22, a process whose first_index is
                // 0x400000 gets the gate with role m held, while one whose first_index is 0 has
                // already returned a no-op above.
                held |= 1u << m;
            }
            // The gate is captured by reference, so the program must outlive the returned
            // function.
            return [&gate, gate_bits, held](State& state) {
                apply_kind_with_held_controls(state, gate.kind, gate.angles.data(), gate_bits.data(), held,
                                              LoopPolicy::pool());
            };
        }
        case Pass::Kind::exact: {
            // As fused_runner.cc's group: local bit m of the matrix stands for the group's qubit m.
            const std::size_t dim = std::size_t{1} << pass.qubits.size();
            // Each lookup finds its qubit, because every gate of an exact group acts only on its
            // first gate's qubits.
            std::vector<std::vector<std::size_t>> local(pass.instructions.size());
            for (std::size_t g = 0; g < pass.instructions.size(); ++g) {
                for (std::size_t q : program[pass.instructions[g]].qubits)
                    local[g].push_back(static_cast<std::size_t>(
                        std::find(pass.qubits.begin(), pass.qubits.end(), q) - pass.qubits.begin()));
            }
            // The matrix is made once here from the group's gates in program order, not each time
            // the returned function runs.
            std::vector<Amplitude> matrix = matrix_by_columns(dim, [&](State& column) {
                for (std::size_t g = 0; g < pass.instructions.size(); ++g) {
                    const Instruction& gate = program[pass.instructions[g]];
                    apply_kind(column, gate.kind, gate.angles.data(), local[g].data(), LoopPolicy::inline_loop());
                }
            });
            return [bits, matrix = std::move(matrix)](State& state) {
                if (bits.size() == 1) {
                    apply_single(state, bits[0], matrix[0], matrix[1], matrix[2], matrix[3]);
                } else {
                    apply_matrix(state, bits, matrix);
                }
            };
        }
        case Pass::Kind::dense: {
            std::vector<Amplitude> matrix = block_matrix(program, list.plan[pass.step]);
            return [bits, matrix = std::move(matrix)](State& state) {
                if (bits.size() == 1) {
                    apply_single(state, bits[0], matrix[0], matrix[1], matrix[2], matrix[3]);
                } else {
                    apply_matrix_fused(state, bits, matrix);
                }
            };
        }
        case Pass::Kind::probe:
            return [](State&) {};
        case Pass::Kind::diagonal: {
            // Term qubits become the index bits that hold them, and first_index and n_qubits let
            // the kernel place each amplitude in the whole index.
            std::vector<DiagonalTerm> terms = diagonal_terms(program, list.plan[pass.step]);
            for (DiagonalTerm& term : terms)
                for (std::size_t& q : term.qubits) q = layout.bit_of(q);
            return [terms = std::move(terms), n_qubits, first_index](State& slice) {
                apply_diagonal_to_slice(slice, terms, n_qubits, first_index);
            };
        }
    }
    throw std::logic_error("vorn: unknown pass kind");
}

bool goes_by_blocks(const Pass& pass) {
    return pass.kind != Pass::Kind::diagonal && pass.kind != Pass::Kind::probe;
}

// With 20 local bits, qubits at bits 2, 5 and 30, and except 5: bit 30 is global and bit 5 is left
// out, so the span is 3.
std::size_t local_span(const Pass& pass, const Layout& layout, std::size_t local_bits, std::size_t except) {
    std::size_t span = 0;
    for (std::size_t q : pass.qubits) {
        const std::size_t bit = layout.bit_of(q);
        if (bit < local_bits && bit != except) span = std::max(span, bit + 1);
    }
    return span;
}

void apply_pass(State& slice, const Program& program, const PassList& list, const Pass& pass,
                const Layout& layout, std::size_t n_qubits, std::size_t first_index) {
    // A slice of 1 << 20 amplitudes gives 20 local bits.
    const std::size_t local_bits = static_cast<std::size_t>(std::countr_zero(slice.size()));
    ready_pass(program, list, pass, layout, n_qubits, local_bits, first_index)(slice);
}

}  // namespace vorn::internal
