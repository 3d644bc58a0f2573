#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "statevector/gate_matrix.h"
#include "statevector/wide_fusion.h"

namespace vorn::internal {
namespace {

constexpr std::size_t no_block = ~std::size_t{0};

// The second planner: blocks grown from the gate graph rather than in program order. A block starts
// at the earliest gate not yet emitted and takes every gate whose qubits it holds and whose earlier
// gates on those qubits are emitted or in the block (its closure). While it holds fewer qubits than
// the width, it weighs each way to grow: the other qubits of the next gate on one of its qubits,
// together with the qubits that gate waits for (so a cx whose partner first needs a gate with a
// third qubit can still join), or the qubits of a gate ready elsewhere. It takes the one that
// brings the most gates per added qubit, and closes when none brings any. On a brick of two-qubit
// gates this finds the diamonds (four cx in a 4-qubit block) that the program-order planner, which
// must close a full block when a gate crosses it, cannot.
//
// Probes and fences cut the program into segments planned one by one. Diagonal runs are not formed
// here: the cheaper of the two plans is run (see plan_cost).
class ClosurePlanner {
public:
    ClosurePlanner(const Program& program, std::size_t width) : program_(program), width_(width) {}

    std::vector<WideStep> plan() {
        std::vector<std::size_t> segment;
        for (std::size_t i = 0; i < program_.size(); ++i) {
            const Instruction& instruction = program_[i];
            if (instruction.op == Instruction::Op::gate) {
                if (!instruction.qubits.empty()) segment.push_back(i);
            } else if (instruction.op != Instruction::Op::block_edge) {
                plan_segment(segment);
                segment.clear();
                if (instruction.op == Instruction::Op::probe) {
                    steps_.push_back({WideStep::Kind::probe, {}, {i}});
                } else {
                    steps_.push_back({WideStep::Kind::fence, {}, {}});
                }
            }
        }
        plan_segment(segment);
        return std::move(steps_);
    }

private:
    // The qubits of a block with the position of each one's next gate (into on_qubit_[q]).
    struct Heads {
        std::vector<std::size_t> qubits, next;
        std::size_t find(std::size_t q) const {
            return static_cast<std::size_t>(std::find(qubits.begin(), qubits.end(), q) - qubits.begin());
        }
        void add(std::size_t q, std::size_t at) {
            qubits.push_back(q);
            next.push_back(at);
        }
    };

    const QubitList& qubits_of(std::size_t g) const { return program_[gates_[g]].qubits; }

    // The gate (segment position) whose turn it is on q given heads h, or none.
    std::size_t head(const Heads& h, std::size_t slot) const {
        const std::vector<std::size_t>& list = on_qubit_[h.qubits[slot]];
        return h.next[slot] < list.size() ? list[h.next[slot]] : no_block;
    }

    // Takes every gate that becomes ready within h's qubits; appends them to `taken` (if given) in
    // an order that keeps each qubit's order. Returns how many it took.
    std::size_t close_over(Heads& h, std::vector<std::size_t>* taken) const {
        std::size_t count = 0;
        for (bool changed = true; changed;) {
            changed = false;
            for (std::size_t slot = 0; slot < h.qubits.size(); ++slot) {
                for (;;) {
                    const std::size_t g = head(h, slot);
                    if (g == no_block) break;
                    bool ready = true;
                    for (std::size_t q : qubits_of(g)) {
                        const std::size_t s = h.find(q);
                        if (s == h.qubits.size() || head(h, s) != g) {
                            ready = false;
                            break;
                        }
                    }
                    if (!ready) break;
                    for (std::size_t q : qubits_of(g)) ++h.next[h.find(q)];
                    if (taken != nullptr) taken->push_back(g);
                    ++count;
                    changed = true;
                }
            }
        }
        return count;
    }

    Heads grown(const Heads& h, const std::vector<std::size_t>& added) const {
        Heads g = h;
        for (std::size_t q : added) g.add(q, next_[q]);
        return g;
    }

    // The qubits to add for gate g to join block h: its own other qubits, then those its earlier
    // gates on them wait for, while they fit. Empty when nothing fits.
    std::vector<std::size_t> growth_for(const Heads& h, std::size_t g) const {
        std::vector<std::size_t> added;
        auto add_qubits_of = [&](std::size_t gate) {
            for (std::size_t q : qubits_of(gate)) {
                if (h.find(q) == h.qubits.size() && std::find(added.begin(), added.end(), q) == added.end())
                    added.push_back(q);
            }
        };
        add_qubits_of(g);
        if (added.empty() || h.qubits.size() + added.size() > width_) return {};
        for (;;) {
            Heads trial = grown(h, added);
            close_over(trial, nullptr);
            // The first gate g waits for on an added qubit, if any.
            std::size_t blocker = no_block;
            for (std::size_t s = h.qubits.size(); s < trial.qubits.size() && blocker == no_block; ++s) {
                const std::size_t next = head(trial, s);
                if (next != no_block && next < g) blocker = next;
            }
            if (blocker == no_block) return added;
            const std::size_t before = added.size();
            std::vector<std::size_t> wider = added;
            for (std::size_t q : qubits_of(blocker)) {
                if (h.find(q) == h.qubits.size() && std::find(wider.begin(), wider.end(), q) == wider.end())
                    wider.push_back(q);
            }
            if (wider.size() == before || h.qubits.size() + wider.size() > width_) return added;
            added = std::move(wider);
        }
    }

    void plan_segment(const std::vector<std::size_t>& segment) {
        if (segment.empty()) return;
        gates_ = segment;
        on_qubit_.clear();
        for (std::size_t g = 0; g < gates_.size(); ++g) {
            for (std::size_t q : qubits_of(g)) {
                if (q >= on_qubit_.size()) on_qubit_.resize(q + 1);
                on_qubit_[q].push_back(g);
            }
        }
        next_.assign(on_qubit_.size(), 0);
        std::vector<bool> emitted(gates_.size(), false);
        std::size_t earliest = 0;
        std::vector<std::size_t> taken;
        for (;;) {
            while (earliest < gates_.size() && emitted[earliest]) ++earliest;
            if (earliest == gates_.size()) break;
            taken.clear();
            Heads block;
            if (qubits_of(earliest).size() > width_) {
                for (std::size_t q : qubits_of(earliest)) block.add(q, next_[q]);
                taken.push_back(earliest);
                for (std::size_t& n : block.next) ++n;
            } else {
                for (std::size_t q : qubits_of(earliest)) block.add(q, next_[q]);
                close_over(block, &taken);
                grow(block, taken, earliest);
            }
            for (std::size_t slot = 0; slot < block.qubits.size(); ++slot)
                next_[block.qubits[slot]] = block.next[slot];
            for (std::size_t g : taken) emitted[g] = true;
            emit(taken);
        }
    }

    void grow(Heads& block, std::vector<std::size_t>& taken, std::size_t earliest) const {
        while (block.qubits.size() < width_) {
            std::vector<std::vector<std::size_t>> options;
            for (std::size_t slot = 0; slot < block.qubits.size(); ++slot) {
                const std::size_t g = head(block, slot);
                if (g != no_block) options.push_back(growth_for(block, g));
            }
            // Gates ready elsewhere, among the next few in program order.
            for (std::size_t g = earliest; g < gates_.size() && g < earliest + lookahead; ++g) {
                bool ready = true, outside = true;
                for (std::size_t q : qubits_of(g)) {
                    if (block.find(q) != block.qubits.size()) outside = false;
                    if (next_[q] >= on_qubit_[q].size() || on_qubit_[q][next_[q]] != g) ready = false;
                }
                if (outside && ready && block.qubits.size() + qubits_of(g).size() <= width_)
                    options.push_back(qubits_of(g).to_vector());
            }
            std::size_t best_gain = 0, best_size = 1;
            const std::vector<std::size_t>* best = nullptr;
            for (const std::vector<std::size_t>& added : options) {
                if (added.empty()) continue;
                Heads trial = grown(block, added);
                const std::size_t gain = close_over(trial, nullptr);
                // More gates per added qubit wins; on a tie, fewer qubits, then the first found.
                if (gain * best_size > best_gain * added.size() ||
                    (best != nullptr && gain * best_size == best_gain * added.size() &&
                     added.size() < best_size)) {
                    best_gain = gain;
                    best_size = added.size();
                    best = &added;
                }
            }
            if (best == nullptr || best_gain == 0) return;
            for (std::size_t q : *best) block.add(q, next_[q]);
            close_over(block, &taken);
        }
    }

    void emit(const std::vector<std::size_t>& taken) {
        WideStep step{WideStep::Kind::gate, {}, {}};
        for (std::size_t g : taken) step.instructions.push_back(gates_[g]);
        if (step.instructions.size() == 1) {
            step.qubits = program_[step.instructions[0]].qubits.to_vector();
        } else {
            // The block's qubits in order of first use, as the program-order planner lists them.
            for (std::size_t g : taken) {
                for (std::size_t q : qubits_of(g)) {
                    if (std::find(step.qubits.begin(), step.qubits.end(), q) == step.qubits.end())
                        step.qubits.push_back(q);
                }
            }
            const bool all_diagonal =
                std::all_of(step.instructions.begin(), step.instructions.end(),
                            [&](std::size_t i) { return has_diagonal_matrix(program_[i]); });
            step.kind = all_diagonal ? WideStep::Kind::diagonal : WideStep::Kind::dense;
        }
        steps_.push_back(std::move(step));
    }

    static constexpr std::size_t lookahead = 64;  // gates after the earliest one looked at

    const Program& program_;
    const std::size_t width_;
    std::vector<std::size_t> gates_;                  // the segment's gates (program indices)
    std::vector<std::vector<std::size_t>> on_qubit_;  // per qubit, its gates (segment positions) in order
    std::vector<std::size_t> next_;                   // per qubit, the position of its next gate
    std::vector<WideStep> steps_;
};

}  // namespace

std::vector<WideStep> plan_by_closure(const Program& program, std::size_t block_qubits) {
    return ClosurePlanner(program, block_qubits).plan();
}

}  // namespace vorn::internal
