#include <span>
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "statevector/gate_matrix.h"
#include "statevector/wide_fusion.h"

namespace vorn::internal {
namespace {

constexpr std::size_t no_block = ~std::size_t{0};

struct Block {
    bool diagonal = false;  // the run of diagonal gates
    bool open = true;
    // It gave a qubit to the open diagonal run, whose gates on that qubit come after its own.
    bool before_diagonal = false;
    std::vector<std::size_t> qubits;  // every qubit it acts on, in order of arrival
    std::vector<std::size_t> instructions;
};

// The program-order planner, greedy. Each qubit is owned by at most one open block: the block its next gate
// may join. A gate joins the blocks owning its qubits when together they stay within the width; if they do
// not, the largest of them that fit are merged and the others are closed (emitted). Open blocks own disjoint
// qubits, so their gates commute and merging them keeps every gate's order on its own qubits.
//
// A diagonal gate that cannot join a dense block goes to the diagonal run instead, taking its
// qubits from their dense owners: such an owner stays open on its other qubits and is emitted
// before the run. A gate that is not diagonal on a qubit of the run closes the run (and the blocks
// that must precede it) first.
class ProgramOrderPlanner {
public:
    ProgramOrderPlanner(const Program& program, std::size_t width) : program_(program), width_(width) {}

    std::vector<WideStep> plan() {
        for (std::size_t i = 0; i < program_.size(); ++i) {
            const Instruction& instruction = program_[i];
            switch (instruction.op) {
                case Instruction::Op::gate:
                    add_gate(i);
                    break;
                case Instruction::Op::probe:
                    close_all();
                    steps_.push_back({WideStep::Kind::probe, {}, {i}});
                    break;
                case Instruction::Op::measure:
                case Instruction::Op::fence:
                case Instruction::Op::reset:  // the runner's programs hold none of these four
                case Instruction::Op::condition:
                case Instruction::Op::channel:
                case Instruction::Op::readout:
                    close_all();
                    steps_.push_back({WideStep::Kind::fence, {}, {}});
                    break;
                case Instruction::Op::block_edge:
                    break;
            }
        }
        close_all();
        return std::move(steps_);
    }

private:
    std::size_t owner(std::size_t q) const { return q < owner_.size() ? owner_[q] : no_block; }

    void set_owner(std::size_t q, std::size_t block) {
        if (q >= owner_.size()) owner_.resize(q + 1, no_block);
        owner_[q] = block;
    }

    void add_gate(std::size_t i) {
        const QubitList& qubits = program_[i].qubits;
        if (qubits.empty()) return;  // an unknown kind acts on nothing
        const bool diagonal = has_diagonal_matrix(program_[i]);
        if (qubits.size() > width_) {
            for (std::size_t q : qubits) close_owner_of(q);
            steps_.push_back({WideStep::Kind::gate, qubits.to_vector(), {i}});
            return;
        }
        const bool on_run = std::any_of(qubits.begin(), qubits.end(), [&](std::size_t q) {
            return diagonal_ != no_block && owner(q) == diagonal_;
        });
        if (diagonal && (on_run || !fits_all(qubits))) {
            add_to_run(i);
            return;
        }
        if (on_run) close_diagonal();
        add_dense(i);
    }

    // The distinct open owners of the qubits, in qubit order.
    std::vector<std::size_t> owners_of(std::span<const std::size_t> qubits) const {
        std::vector<std::size_t> owners;
        for (std::size_t q : qubits) {
            const std::size_t b = owner(q);
            if (b != no_block && std::find(owners.begin(), owners.end(), b) == owners.end())
                owners.push_back(b);
        }
        return owners;
    }

    bool fits_all(std::span<const std::size_t> qubits) const {
        std::size_t total = 0;
        for (std::size_t q : qubits) total += owner(q) == no_block ? 1 : 0;
        for (std::size_t b : owners_of(qubits)) total += blocks_[b].qubits.size();
        return total <= width_;
    }

    void add_to_run(std::size_t i) {
        if (diagonal_ == no_block) {
            diagonal_ = blocks_.size();
            blocks_.push_back({});
            blocks_.back().diagonal = true;
        }
        for (std::size_t q : program_[i].qubits) {
            const std::size_t b = owner(q);
            if (b == diagonal_) continue;
            if (b != no_block) blocks_[b].before_diagonal = true;
            set_owner(q, diagonal_);
            blocks_[diagonal_].qubits.push_back(q);
        }
        blocks_[diagonal_].instructions.push_back(i);
    }

    void add_dense(std::size_t i) {
        const QubitList& qubits = program_[i].qubits;
        std::vector<std::size_t> owners = owners_of(qubits);
        // Largest first; keep those that still fit beside the gate's own qubits.
        std::stable_sort(owners.begin(), owners.end(), [&](std::size_t a, std::size_t b) {
            return blocks_[a].qubits.size() > blocks_[b].qubits.size();
        });
        std::size_t size = qubits.size();
        std::vector<std::size_t> kept;
        for (std::size_t b : owners) {
            std::size_t shared = 0;
            for (std::size_t q : qubits) shared += owner(q) == b ? 1 : 0;
            const std::size_t grown = size + blocks_[b].qubits.size() - shared;
            if (grown <= width_) {
                size = grown;
                kept.push_back(b);
            } else {
                close(b);
            }
        }
        std::size_t target;
        if (kept.empty()) {
            target = blocks_.size();
            blocks_.push_back({});
        } else {
            target = kept[0];
            for (std::size_t k = 1; k < kept.size(); ++k) merge(target, kept[k]);
        }
        for (std::size_t q : qubits) {
            if (owner(q) == no_block) {
                set_owner(q, target);
                blocks_[target].qubits.push_back(q);
            }
        }
        blocks_[target].instructions.push_back(i);
    }

    void merge(std::size_t target, std::size_t from) {
        Block& a = blocks_[target];
        Block& b = blocks_[from];
        for (std::size_t q : b.qubits) {
            a.qubits.push_back(q);
            if (owner(q) == from) set_owner(q, target);
        }
        a.instructions.insert(a.instructions.end(), b.instructions.begin(), b.instructions.end());
        a.before_diagonal = a.before_diagonal || b.before_diagonal;
        b.open = false;
        b.instructions.clear();
    }

    void close_owner_of(std::size_t q) {
        const std::size_t b = owner(q);
        if (b == no_block) return;
        if (b == diagonal_) {
            close_diagonal();
        } else {
            close(b);
        }
    }

    void close_diagonal() {
        if (diagonal_ == no_block) return;
        for (std::size_t b = 0; b < blocks_.size(); ++b) {
            if (blocks_[b].open && blocks_[b].before_diagonal) close(b);
        }
        const std::size_t run = diagonal_;
        diagonal_ = no_block;
        close(run);
    }

    void close_all() {
        close_diagonal();
        for (std::size_t b = 0; b < blocks_.size(); ++b) {
            if (blocks_[b].open) close(b);
        }
    }

    // Emits the block. A block of one gate keeps the gate's own kernel; a block of diagonal gates
    // only takes the diagonal kernel, however it was gathered.
    void close(std::size_t b) {
        Block& block = blocks_[b];
        block.open = false;
        for (std::size_t q : block.qubits) {
            if (owner(q) == b) set_owner(q, no_block);
        }
        if (block.instructions.empty()) return;
        WideStep step{WideStep::Kind::gate, block.qubits, std::move(block.instructions)};
        if (step.instructions.size() > 1) {
            const bool all_diagonal =
                block.diagonal ||
                std::all_of(step.instructions.begin(), step.instructions.end(),
                            [&](std::size_t i) { return has_diagonal_matrix(program_[i]); });
            step.kind = all_diagonal ? WideStep::Kind::diagonal : WideStep::Kind::dense;
        }
        steps_.push_back(std::move(step));
    }

    const Program& program_;
    const std::size_t width_;
    std::vector<Block> blocks_;
    std::vector<std::size_t> owner_;
    std::size_t diagonal_ = no_block;
    std::vector<WideStep> steps_;
};

}  // namespace

std::vector<WideStep> plan_in_program_order(const Program& program, std::size_t block_qubits) {
    return ProgramOrderPlanner(program, block_qubits).plan();
}

}  // namespace vorn::internal
