#include "statevector/wide_fusion.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "statevector/gate_matrix.h"
#include "statevector/kernels.h"
#include "statevector/product_start.h"

namespace vorn::internal {
namespace {

constexpr std::size_t max_block_qubits = 6;
constexpr std::size_t no_block = ~std::size_t{0};

std::string block_qubits_message(std::size_t given) {
    return "vorn: wide fusion takes blocks of 1 to " + std::to_string(max_block_qubits) + " qubits, got " +
           std::to_string(given);
}

struct Block {
    bool diagonal = false;  // the run of diagonal gates
    bool open = true;
    // It gave a qubit to the open diagonal run, whose gates on that qubit come after its own.
    bool before_diagonal = false;
    std::vector<std::size_t> qubits;  // every qubit it acts on, in order of arrival
    std::vector<std::size_t> instructions;
};

// The greedy planner. Each qubit is owned by at most one open block: the block its next gate may
// join. A gate joins the blocks owning its qubits when together they stay within the width; if
// they do not, the largest of them that fit are merged and the others are closed (emitted). Open
// blocks own disjoint qubits, so their gates commute and merging them keeps every gate's order on
// its own qubits.
//
// A diagonal gate that cannot join a dense block goes to the diagonal run instead, taking its
// qubits from their dense owners: such an owner stays open on its other qubits and is emitted
// before the run. A gate that is not diagonal on a qubit of the run closes the run (and the blocks
// that must precede it) first.
class Planner {
public:
    Planner(const Program& program, std::size_t width) : program_(program), width_(width) {}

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
                case Instruction::Op::fence:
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
        const std::vector<std::size_t>& qubits = program_[i].qubits;
        if (qubits.empty()) return;  // an unknown kind acts on nothing
        const bool diagonal = is_diagonal(gate_matrix(*program_[i].gate));
        if (qubits.size() > width_) {
            for (std::size_t q : qubits) close_owner_of(q);
            steps_.push_back({WideStep::Kind::gate, qubits, {i}});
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
    std::vector<std::size_t> owners_of(const std::vector<std::size_t>& qubits) const {
        std::vector<std::size_t> owners;
        for (std::size_t q : qubits) {
            const std::size_t b = owner(q);
            if (b != no_block && std::find(owners.begin(), owners.end(), b) == owners.end())
                owners.push_back(b);
        }
        return owners;
    }

    bool fits_all(const std::vector<std::size_t>& qubits) const {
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
        const std::vector<std::size_t>& qubits = program_[i].qubits;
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
                            [&](std::size_t i) { return is_diagonal(gate_matrix(*program_[i].gate)); });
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

    const std::vector<std::size_t>& qubits_of(std::size_t g) const { return program_[gates_[g]].qubits; }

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
                    options.push_back(qubits_of(g));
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
            step.qubits = program_[step.instructions[0]].qubits;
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
                            [&](std::size_t i) { return is_diagonal(gate_matrix(*program_[i].gate)); });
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

// The block's matrix, row-major over the block's qubits: each gate's matrix applied in turn to
// every column, kept contiguous while it is built.
std::vector<Amplitude> block_matrix(const Program& program, const WideStep& step) {
    const std::size_t dim = std::size_t{1} << step.qubits.size();
    std::vector<Amplitude> columns(dim * dim, {0.0, 0.0});
    for (std::size_t c = 0; c < dim; ++c) columns[c * dim + c] = {1.0, 0.0};
    std::vector<Amplitude> in, out;
    for (std::size_t i : step.instructions) {
        const Instruction& instruction = program[i];
        const std::vector<Amplitude> g = gate_matrix(*instruction.gate);
        const std::size_t m = instruction.qubits.size();
        const std::size_t gdim = std::size_t{1} << m;
        // offset[l]: the block-local index of the gate's local index l; `mask` its local bits.
        std::vector<std::size_t> offset(gdim, 0);
        std::size_t mask = 0;
        for (std::size_t j = 0; j < m; ++j) {
            const std::size_t bit =
                std::size_t{1} << (std::find(step.qubits.begin(), step.qubits.end(), instruction.qubits[j]) -
                                   step.qubits.begin());
            mask |= bit;
            for (std::size_t l = 0; l < gdim; ++l)
                if ((l >> j) & 1) offset[l] |= bit;
        }
        in.resize(gdim);
        out.resize(gdim);
        for (std::size_t c = 0; c < dim; ++c) {
            Amplitude* column = columns.data() + c * dim;
            for (std::size_t base = 0; base < dim; ++base) {
                if (base & mask) continue;
                for (std::size_t l = 0; l < gdim; ++l) in[l] = column[base | offset[l]];
                for (std::size_t row = 0; row < gdim; ++row) {
                    double re = 0.0, im = 0.0;
                    for (std::size_t col = 0; col < gdim; ++col) {
                        const Amplitude e = g[row * gdim + col];
                        re += e.real() * in[col].real() - e.imag() * in[col].imag();
                        im += e.real() * in[col].imag() + e.imag() * in[col].real();
                    }
                    out[row] = {re, im};
                }
                for (std::size_t l = 0; l < gdim; ++l) column[base | offset[l]] = out[l];
            }
        }
    }
    std::vector<Amplitude> matrix(dim * dim);
    for (std::size_t r = 0; r < dim; ++r)
        for (std::size_t c = 0; c < dim; ++c) matrix[r * dim + c] = columns[c * dim + r];
    return matrix;
}

std::vector<DiagonalTerm> diagonal_terms(const Program& program, const WideStep& step) {
    std::vector<DiagonalTerm> terms;
    for (std::size_t i : step.instructions) {
        const std::vector<Amplitude> g = gate_matrix(*program[i].gate);
        const std::size_t dim = std::size_t{1} << program[i].qubits.size();
        DiagonalTerm term{program[i].qubits, std::vector<Amplitude>(dim)};
        for (std::size_t l = 0; l < dim; ++l) term.diagonal[l] = g[l * dim + l];
        terms.push_back(std::move(term));
    }
    return terms;
}

// A probe or a fence: a step that stays between everything before it and everything after it, and
// takes no pass of its own over the state.
bool stands_between(const WideStep& step) {
    return step.kind == WideStep::Kind::probe || step.kind == WideStep::Kind::fence;
}

// From |0...0>, a step on qubits that no earlier step touched acts on |0> there: it commutes with
// every step before it, and what it leaves is the first column of its matrix on its qubits. The
// state after all such steps (up to the first probe or fence) is the product of those columns, written in
// one pass where the steps would take one pass each. The product is two tables joined at a qubit
// `split` near the middle; a step holding qubits on both sides of it runs as usual. Returns which
// steps the product covers (none when it would cover fewer than two).
std::vector<bool> start_as_product(State& state, const Program& program, const std::vector<WideStep>& plan) {
    const std::size_t n = state_qubit_count(state);
    std::vector<bool> covered(plan.size(), false), touched(n, false);
    std::vector<std::size_t> fresh;
    for (std::size_t s = 0; s < plan.size(); ++s) {
        const WideStep& step = plan[s];
        if (stands_between(step)) break;
        const bool untouched =
            std::none_of(step.qubits.begin(), step.qubits.end(), [&](std::size_t q) { return touched[q]; });
        if (untouched && step.kind != WideStep::Kind::diagonal && !step.qubits.empty() &&
            step.qubits.size() <= max_block_qubits)
            fresh.push_back(s);
        for (std::size_t q : step.qubits) touched[q] = true;
    }
    auto straddles = [&](std::size_t s, std::size_t split) {
        const auto [low, high] = std::minmax_element(plan[s].qubits.begin(), plan[s].qubits.end());
        return *low < split && *high >= split;
    };
    // The split near the middle (so that both tables stay small) that the fewest steps straddle.
    std::size_t split = n / 2, fewest = fresh.size() + 1;
    for (std::size_t d = 0; d <= std::min<std::size_t>(n / 2, 4); ++d) {
        for (std::size_t candidate : {n / 2 - d, n / 2 + d}) {
            if (candidate > n) continue;
            const std::size_t count = std::count_if(fresh.begin(), fresh.end(),
                                                    [&](std::size_t s) { return straddles(s, candidate); });
            if (count < fewest) {
                fewest = count;
                split = candidate;
            }
        }
    }
    std::vector<ProductFactor> factors;
    for (std::size_t s : fresh) {
        if (straddles(s, split)) continue;
        const std::vector<Amplitude> matrix = block_matrix(program, plan[s]);
        const std::size_t dim = std::size_t{1} << plan[s].qubits.size();
        ProductFactor factor{plan[s].qubits, std::vector<Amplitude>(dim)};
        for (std::size_t row = 0; row < dim; ++row) factor.amplitudes[row] = matrix[row * dim];
        factors.push_back(std::move(factor));
        covered[s] = true;
    }
    if (factors.size() < 2) return std::vector<bool>(plan.size(), false);
    write_product_state(state, factors, split);
    return covered;
}

void run_step(State& state, const Program& program, const WideStep& step, ProbeList* probes) {
    switch (step.kind) {
        case WideStep::Kind::gate: {
            const Instruction& instruction = program[step.instructions[0]];
            apply_gate(state, *instruction.gate, instruction.qubits.data());
            break;
        }
        case WideStep::Kind::dense: {
            const std::vector<Amplitude> matrix = block_matrix(program, step);
            if (step.qubits.size() == 1) {
                apply_single(state, step.qubits[0], matrix[0], matrix[1], matrix[2], matrix[3]);
            } else {
                apply_matrix_fused(state, step.qubits, matrix);
            }
            break;
        }
        case WideStep::Kind::diagonal:
            apply_diagonal(state, diagonal_terms(program, step));
            break;
        case WideStep::Kind::fence:
            break;
        case WideStep::Kind::probe:
            if (probes != nullptr) {
                require_state_memory(state_qubit_count(state));
                probes->emplace_back(program[step.instructions[0]].gate->label, state);
            }
            break;
    }
}

// The chunk shapes a run may use on n qubits: the lowest `chunk_qubits` qubits (chunks adjacent in
// memory), and the top qubits with the lowest few (chunks in runs of up to 64 adjacent amplitudes,
// 1 KiB), so that blocks on the top qubits fit too. None when there would be fewer than 8 chunks
// to share among threads.
std::vector<ChunkShape> chunk_shapes(std::size_t n, std::size_t chunk_qubits) {
    if (chunk_qubits < 2 || n < chunk_qubits + 3) return {};
    const std::size_t low_run = std::min<std::size_t>(6, chunk_qubits / 2);
    return {{chunk_qubits, n}, {low_run, n - (chunk_qubits - low_run)}};
}

// A step's place in a schedule: the shape of the chunks it runs in, or none (a pass of its own).
constexpr std::size_t no_shape = ~std::size_t{0};

struct Scheduled {
    std::size_t step;
    std::size_t shape;
};

// The steps not yet done, in an order that keeps the plan's order on every qubit (steps on disjoint
// qubits commute; a probe or a fence stays between everything before it and everything after it), grouped
// into runs of dense blocks that fit one chunk shape: the next step is the earliest ready one that
// fits the current run's shape; failing that, the earliest ready step that fits no shape; failing
// that, the earliest ready step, which starts a run of the first shape it fits. Each run is one
// trip to memory. Without shapes this is the plan's own order.
std::vector<Scheduled> schedule(const std::vector<WideStep>& plan, const std::vector<bool>& done,
                                std::size_t n, const std::vector<ChunkShape>& shapes) {
    std::vector<std::vector<std::size_t>> next(plan.size());
    std::vector<std::size_t> waiting(plan.size(), 0), last(n, no_block);
    std::vector<std::size_t> all(n);
    for (std::size_t q = 0; q < n; ++q) all[q] = q;
    for (std::size_t s = 0; s < plan.size(); ++s) {
        if (done[s]) continue;
        for (std::size_t q : stands_between(plan[s]) ? all : plan[s].qubits) {
            const std::size_t before = last[q];
            if (before != no_block && (next[before].empty() || next[before].back() != s)) {
                next[before].push_back(s);
                ++waiting[s];
            }
            last[q] = s;
        }
    }
    // fits[s]: bit i for each shape i step s fits.
    std::vector<unsigned> fits(plan.size(), 0);
    for (std::size_t s = 0; s < plan.size(); ++s) {
        if (plan[s].kind != WideStep::Kind::dense) continue;
        for (std::size_t i = 0; i < shapes.size(); ++i)
            if (fits_chunks(plan[s].qubits, shapes[i])) fits[s] |= 1u << i;
    }
    std::set<std::size_t> ready;
    for (std::size_t s = 0; s < plan.size(); ++s) {
        if (!done[s] && waiting[s] == 0) ready.insert(s);
    }
    std::vector<Scheduled> order;
    std::size_t shape = no_shape;
    auto first_ready = [&](auto accept) {
        for (std::size_t s : ready)
            if (accept(s)) return s;
        return no_block;
    };
    while (!ready.empty()) {
        std::size_t s =
            shape == no_shape ? no_block : first_ready([&](std::size_t t) { return (fits[t] >> shape) & 1; });
        if (s == no_block) {
            shape = no_shape;
            s = first_ready([&](std::size_t t) { return fits[t] == 0; });
        }
        if (s == no_block) {
            s = *ready.begin();
            shape = static_cast<std::size_t>(std::countr_zero(fits[s]));
        }
        ready.erase(s);
        order.push_back({s, shape});
        for (std::size_t t : next[s]) {
            if (--waiting[t] == 0) ready.insert(t);
        }
    }
    return order;
}

}  // namespace

std::vector<WideStep> plan_in_program_order(const Program& program, std::size_t block_qubits) {
    return Planner(program, block_qubits).plan();
}

std::vector<WideStep> plan_by_closure(const Program& program, std::size_t block_qubits) {
    return ClosurePlanner(program, block_qubits).plan();
}

double plan_cost(const std::vector<WideStep>& plan) {
    double cost = 0.0;
    for (const WideStep& step : plan) {
        if (stands_between(step)) continue;
        if (step.kind != WideStep::Kind::dense || step.qubits.size() <= 3) {
            cost += 1.0;
        } else {
            cost += 1.5 * static_cast<double>(std::size_t{1} << (step.qubits.size() - 4));
        }
    }
    return cost;
}

std::vector<WideStep> plan_wide(const Program& program, std::size_t block_qubits) {
    if (block_qubits == 0) block_qubits = default_block_qubits;
    if (block_qubits > max_block_qubits) throw std::invalid_argument(block_qubits_message(block_qubits));
    std::vector<WideStep> in_order = plan_in_program_order(program, block_qubits);
    std::vector<WideStep> by_closure = plan_by_closure(program, block_qubits);
    return plan_cost(by_closure) < plan_cost(in_order) ? std::move(by_closure) : std::move(in_order);
}

std::size_t memory_trips(const std::vector<WideStep>& plan, std::size_t n, std::size_t chunk_qubits) {
    const std::vector<Scheduled> order =
        schedule(plan, std::vector<bool>(plan.size(), false), n, chunk_shapes(n, chunk_qubits));
    std::size_t trips = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (stands_between(plan[order[k].step])) continue;
        if (order[k].shape == no_shape || k == 0 || order[k - 1].shape != order[k].shape) ++trips;
    }
    return trips;
}

void run_wide(State& state, const Program& program, ProbeList* probes, const RunOptions& options,
              bool from_zero) {
    run_plan(state, program, plan_wide(program, options.block_qubits), probes, from_zero);
}

void run_plan(State& state, const Program& program, const std::vector<WideStep>& plan, ProbeList* probes,
              bool from_zero, std::size_t chunk_qubits) {
    const std::size_t n = state_qubit_count(state);
    const std::vector<bool> done =
        from_zero ? start_as_product(state, program, plan) : std::vector<bool>(plan.size(), false);
    const std::vector<ChunkShape> shapes = chunk_shapes(n, chunk_qubits);
    const std::vector<Scheduled> order = schedule(plan, done, n, shapes);
    for (std::size_t k = 0; k < order.size();) {
        poll_interrupt();
        const std::size_t shape = order[k].shape;
        if (shape == no_shape) {
            run_step(state, program, plan[order[k].step], probes);
            ++k;
            continue;
        }
        std::vector<DenseBlock> blocks;
        for (; k < order.size() && order[k].shape == shape; ++k) {
            const WideStep& step = plan[order[k].step];
            blocks.push_back({step.qubits, block_matrix(program, step)});
        }
        if (blocks.size() == 1) {
            apply_matrix_fused(state, blocks[0].qubits, blocks[0].matrix);
        } else {
            apply_matrices_fused_in_chunks(state, blocks, shapes[shape]);
        }
    }
}

}  // namespace vorn::internal
