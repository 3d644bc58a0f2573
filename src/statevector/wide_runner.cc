#include <algorithm>
#include <bit>
#include <cstddef>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "statevector/gate_matrix.h"
#include "statevector/kernels.h"
#include "statevector/product_start.h"
#include "statevector/wide_fusion.h"

namespace vorn::internal {
namespace {

constexpr std::size_t max_block_qubits = 6;
constexpr std::size_t no_block = ~std::size_t{0};

std::string block_qubits_message(std::size_t given) {
    return "vorn: wide fusion takes blocks of 1 to " + std::to_string(max_block_qubits) + " qubits, got " +
           std::to_string(given);
}

}  // namespace

// The block's matrix, row-major over the block's qubits: each gate's matrix applied in turn to
// every column, kept contiguous while it is built.
std::vector<Amplitude> block_matrix(const Program& program, const WideStep& step) {
    const std::size_t dim = std::size_t{1} << step.qubits.size();
    std::vector<Amplitude> columns(dim * dim, {0.0, 0.0});
    for (std::size_t c = 0; c < dim; ++c) columns[c * dim + c] = {1.0, 0.0};
    std::vector<Amplitude> in, out;
    for (std::size_t i : step.instructions) {
        const Instruction& instruction = program[i];
        const std::vector<Amplitude> g = gate_matrix(instruction);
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
        const std::vector<Amplitude> g = gate_matrix(program[i]);
        const std::size_t dim = std::size_t{1} << program[i].qubits.size();
        DiagonalTerm term{program[i].qubits.to_vector(), std::vector<Amplitude>(dim)};
        for (std::size_t l = 0; l < dim; ++l) term.diagonal[l] = g[l * dim + l];
        terms.push_back(std::move(term));
    }
    return terms;
}

namespace {

// A probe or a fence: a step that stays between everything before it and everything after it, and
// takes no pass of its own over the state.
bool stands_between(const WideStep& step) {
    return step.kind == WideStep::Kind::probe || step.kind == WideStep::Kind::fence;
}

// Writes plan_product_start's product, when there is one, and returns which steps it covers.
std::vector<bool> start_as_product(State& state, const Program& program, const std::vector<WideStep>& plan,
                                   LoopPolicy loops) {
    ProductStart start = plan_product_start(program, plan, state_qubit_count(state));
    if (start.factors.empty()) return start.covered;
    write_product_state(state, start.factors, start.split, loops);
    return start.covered;
}

void run_step(State& state, const Program& program, const WideStep& step, ProbeList* probes,
              LoopPolicy loops) {
    switch (step.kind) {
        case WideStep::Kind::gate: {
            const Instruction& instruction = program[step.instructions[0]];
            apply_kind(state, instruction.kind, instruction.angles.data(), instruction.qubits.data(), loops);
            break;
        }
        case WideStep::Kind::dense: {
            const std::vector<Amplitude> matrix = block_matrix(program, step);
            if (step.qubits.size() == 1) {
                apply_single(state, step.qubits[0], matrix[0], matrix[1], matrix[2], matrix[3], loops);
            } else {
                apply_matrix_fused(state, step.qubits, matrix, loops);
            }
            break;
        }
        case WideStep::Kind::diagonal:
            apply_diagonal(state, diagonal_terms(program, step), loops);
            break;
        case WideStep::Kind::fence:
            break;
        case WideStep::Kind::probe:
            if (probes != nullptr) {
                require_state_memory(state_qubit_count(state), state.precision);
                probes->emplace_back(program[step.instructions[0]].label, state);
            }
            break;
    }
}

// The chunk shapes a run may use on n qubits: the lowest `chunk_qubits` qubits (chunks adjacent in
// memory), and the top qubits with the lowest few (chunks in runs of up to 64 adjacent amplitudes,
// 1 KiB), so that blocks on the top qubits fit too. None when there would be fewer than 8 chunks
// to share among threads.
//
// A single-precision state takes the first shape only. A chunk of the second is 1024 runs of 512
// bytes that lie a power of two apart and share every address bit the second-level cache picks its
// set by above the run: the whole chunk falls into 8 of its sets, so it does not stay in the cache,
// and a run of blocks on the top qubits took longer chunk by chunk than one pass per block (four
// 4-qubit blocks on the top ten qubits, per block: 25 to 33 ms against 19 to 20 ms at 24 qubits,
// 145 against 106 ms at 26). Each float block is bound by arithmetic on its own pass all the same.
std::vector<ChunkShape> chunk_shapes(std::size_t n, std::size_t chunk_qubits, Precision precision) {
    if (chunk_qubits < 2 || n < chunk_qubits + 3) return {};
    if (precision == Precision::Single) return {{chunk_qubits, n}};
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

// From |0...0>, a step on qubits that no earlier step touched acts on |0> there: it commutes with
// every step before it, and what it leaves is the first column of its matrix on its qubits. The
// state after all such steps (up to the first probe or fence) is the product of those columns, written in
// one pass where the steps would take one pass each. The product is two tables joined at a qubit
// `split` near the middle; a step holding qubits on both sides of it runs as usual. Returns which
// steps the product covers (none when it would cover fewer than two).
ProductStart plan_product_start(const Program& program, const std::vector<WideStep>& plan, std::size_t n) {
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
    if (factors.size() < 2) return {std::vector<bool>(plan.size(), false), {}, split};
    return {std::move(covered), std::move(factors), split};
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

std::vector<std::size_t> execution_order(const std::vector<WideStep>& plan, const std::vector<bool>& done,
                                         std::size_t n, std::size_t chunk_qubits) {
    std::vector<std::size_t> steps;
    for (const Scheduled& scheduled : schedule(plan, done, n, chunk_shapes(n, chunk_qubits, Precision::Double)))
        steps.push_back(scheduled.step);
    return steps;
}

std::size_t memory_trips(const std::vector<WideStep>& plan, std::size_t n, std::size_t chunk_qubits) {
    const std::vector<Scheduled> order =
        schedule(plan, std::vector<bool>(plan.size(), false), n, chunk_shapes(n, chunk_qubits, Precision::Double));
    std::size_t trips = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (stands_between(plan[order[k].step])) continue;
        if (order[k].shape == no_shape || k == 0 || order[k - 1].shape != order[k].shape) ++trips;
    }
    return trips;
}

void run_wide(State& state, const Program& program, ProbeList* probes, const RunOptions& options,
              bool from_zero, LoopPolicy loops) {
    run_plan(state, program, plan_wide(program, options.block_qubits), probes, from_zero, wide_chunk_qubits,
             loops);
}

void run_plan(State& state, const Program& program, const std::vector<WideStep>& plan, ProbeList* probes,
              bool from_zero, std::size_t chunk_qubits, LoopPolicy loops) {
    const std::size_t n = state_qubit_count(state);
    const std::vector<bool> done =
        from_zero ? start_as_product(state, program, plan, loops) : std::vector<bool>(plan.size(), false);
    const std::vector<ChunkShape> shapes = chunk_shapes(n, chunk_qubits, state.precision);
    const std::vector<Scheduled> order = schedule(plan, done, n, shapes);
    for (std::size_t k = 0; k < order.size();) {
        poll_interrupt();
        const std::size_t shape = order[k].shape;
        if (shape == no_shape) {
            run_step(state, program, plan[order[k].step], probes, loops);
            ++k;
            continue;
        }
        std::vector<DenseBlock> blocks;
        for (; k < order.size() && order[k].shape == shape; ++k) {
            const WideStep& step = plan[order[k].step];
            blocks.push_back({step.qubits, block_matrix(program, step)});
        }
        if (blocks.size() == 1) {
            apply_matrix_fused(state, blocks[0].qubits, blocks[0].matrix, loops);
        } else {
            apply_matrices_fused_in_chunks(state, blocks, shapes[shape], loops);
        }
    }
}

}  // namespace vorn::internal
