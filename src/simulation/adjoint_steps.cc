#include "simulation/adjoint_steps.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "circuit/gate_catalog.h"
#include "simulation/adjoint_loops.h"
#include "statevector/worker_pool.h"

namespace vorn::internal {
namespace {

// Qubits every chunk of a state larger than one chunk holds: 2^6 amplitudes (1 KiB) side by side,
// runs long enough for the processor's prefetch.
constexpr std::size_t contiguous_qubits = 6;

// The basis index whose bits at the (ascending) positions `sorted` are zero and whose other bits
// read `r` from the lowest up.
std::size_t with_zeros(std::size_t r, const std::size_t* sorted, std::size_t k) {
    for (std::size_t j = 0; j < k; ++j) {
        const std::size_t low = r & ((std::size_t{1} << sorted[j]) - 1);
        r = ((r ^ low) << 1) | low;
    }
    return r;
}

// The gates whose undoing the backward pass walks: every gate of a known kind with a matrix.
const GateInfo* undone(const Instruction& gate) {
    if (gate.op != Instruction::Op::gate) return nullptr;
    const GateInfo* row = gate_info(gate.kind);
    return row == nullptr || row->matrix == nullptr ? nullptr : row;
}

// x y for 2x2 matrices, row-major.
std::vector<Amplitude> product2(const std::vector<Amplitude>& x, const std::vector<Amplitude>& y) {
    return {x[0] * y[0] + x[1] * y[2], x[0] * y[1] + x[1] * y[3], x[2] * y[0] + x[3] * y[2],
            x[2] * y[1] + x[3] * y[3]};
}

// Merges `next`, undone right after `into` on the same single qubit, into it: one pass then undoes
// both. A read of `next` sees the states with `into` undone (A = into's U^dagger): Re <A lambda| M
// |A psi> = Re <lambda| A^dagger M A |psi>, so its M becomes A^dagger M A.
void merge_into(BackStep& into, const BackStep& next) {
    const std::vector<Amplitude>& a = into.dagger;
    const std::vector<Amplitude> a_dagger = {std::conj(a[0]), std::conj(a[2]), std::conj(a[1]), std::conj(a[3])};
    for (const std::vector<Amplitude>& m : next.reads) into.reads.push_back(product2(a_dagger, product2(m, a)));
    into.dagger = product2(next.dagger, a);
    into.diagonal = into.dagger[1] == Amplitude{} && into.dagger[2] == Amplitude{};
    into.monomial = into.diagonal || (into.dagger[0] == Amplitude{} && into.dagger[3] == Amplitude{});
}

}  // namespace

// The slots read by the backward pass, in the order it reads them: last instruction first, and
// within an instruction its last slot first.
std::vector<const AngleSlot*> backward_reads(const Program& program,
                                                       const std::vector<AngleSlot>& slots) {
    std::vector<const AngleSlot*> reads;
    for (std::size_t s = slots.size(); s-- > 0;)
        if (undone(program.instructions[slots[s].instruction]) != nullptr) reads.push_back(&slots[s]);
    return reads;
}

// One step per gate, last gate first: U^dagger (exact: the matrix itself or its conjugate transpose)
// and, per slot of the gate, M = (dU/da) U^dagger, which reads the derivative from the states as
// they stand before the gate is undone. Gates in a row on one single qubit (an ry and an rz) become
// one step, undone in one pass.
std::vector<BackStep> backward_steps(const Program& program,
                                               const std::vector<AngleSlot>& slots) {
    std::vector<BackStep> steps;
    std::size_t slot = slots.size();
    std::size_t read = 0;
    std::vector<Amplitude> matrix, derivative;
    for (std::size_t k = program.instructions.size(); k-- > 0;) {
        const Instruction& gate = program.instructions[k];
        const GateInfo* row = undone(gate);
        if (row == nullptr) {
            while (slot > 0 && slots[slot - 1].instruction == k) --slot;
            continue;
        }
        const std::size_t dim = std::size_t{1} << row->n_qubits;
        matrix.assign(dim * dim, Amplitude{});
        row->matrix(*row, gate.angles.data(), matrix.data());
        BackStep step;
        step.qubits.assign(gate.qubits.begin(), gate.qubits.begin() + row->n_qubits);
        if (row->self_inverse) {
            step.dagger = matrix;
        } else {
            step.dagger.resize(dim * dim);
            for (std::size_t i = 0; i < dim; ++i)
                for (std::size_t j = 0; j < dim; ++j) step.dagger[i * dim + j] = std::conj(matrix[j * dim + i]);
        }
        step.diagonal = true;
        step.monomial = true;
        for (std::size_t i = 0; i < dim; ++i) {
            std::size_t non_zero = 0;
            for (std::size_t j = 0; j < dim; ++j) {
                if (step.dagger[i * dim + j] == Amplitude{}) continue;
                ++non_zero;
                if (i != j) step.diagonal = false;
            }
            if (non_zero != 1) step.monomial = false;
        }
        step.first_read = read;
        while (slot > 0 && slots[slot - 1].instruction == k) {
            const AngleSlot& s = slots[--slot];
            derivative.assign(dim * dim, Amplitude{});
            angle_derivative(*row, gate.angles.data(), s.angle, derivative.data());
            std::vector<Amplitude> m(dim * dim);
            for (std::size_t i = 0; i < dim; ++i) {
                for (std::size_t j = 0; j < dim; ++j) {
                    Amplitude v{};
                    for (std::size_t t = 0; t < dim; ++t) v += derivative[i * dim + t] * step.dagger[t * dim + j];
                    m[i * dim + j] = v;
                }
            }
            step.reads.push_back(std::move(m));
            ++read;
        }
        if (!steps.empty() && steps.back().qubits.size() == 1 && step.qubits == steps.back().qubits) {
            merge_into(steps.back(), step);
        } else {
            steps.push_back(std::move(step));
        }
    }
    return steps;
}

std::vector<BackSegment> plan_back_segments(const std::vector<BackStep>& steps, std::size_t n,
                                            std::size_t chunk_qubits) {
    std::vector<BackSegment> segments;
    if (steps.empty()) return segments;
    if (n <= chunk_qubits) {
        BackSegment whole;
        for (std::size_t s = 0; s < steps.size(); ++s) whole.order.push_back(s);
        for (std::size_t q = 0; q < n; ++q) whole.local.push_back(q);
        segments.push_back(std::move(whole));
        return segments;
    }
    std::size_t widest = 1;
    for (const BackStep& step : steps) widest = std::max(widest, step.qubits.size());
    // The low qubits every chunk holds, leaving room for the widest step.
    const std::size_t low = chunk_qubits >= widest + contiguous_qubits ? contiguous_qubits
                            : chunk_qubits > widest                    ? chunk_qubits - widest
                                                                       : 0;
    std::vector<std::size_t> pending(steps.size());
    for (std::size_t s = 0; s < steps.size(); ++s) pending[s] = s;
    std::vector<bool> held(n), blocked(n);
    std::vector<std::size_t> left;
    while (!pending.empty()) {
        BackSegment segment;
        std::fill(held.begin(), held.end(), false);
        std::fill(blocked.begin(), blocked.end(), false);
        std::size_t count = low;
        left.clear();
        for (std::size_t s : pending) {
            const std::vector<std::size_t>& qubits = steps[s].qubits;
            bool free = true;
            std::size_t more = 0;
            for (std::size_t q : qubits) {
                if (blocked[q]) free = false;
                if (q >= low && !held[q]) ++more;
            }
            if (free && count + more <= chunk_qubits) {
                for (std::size_t q : qubits) {
                    if (q >= low && !held[q]) {
                        held[q] = true;
                        ++count;
                    }
                }
                segment.order.push_back(s);
            } else {
                // It stays for a later segment, and so does every later step on its qubits.
                for (std::size_t q : qubits) blocked[q] = true;
                left.push_back(s);
            }
        }
        // Filled up from the lowest qubits, so that the chunk is read in the longest runs.
        for (std::size_t q = low; q < n && count < chunk_qubits; ++q) {
            if (!held[q]) {
                held[q] = true;
                ++count;
            }
        }
        for (std::size_t q = 0; q < n; ++q)
            if (q < low || held[q]) segment.local.push_back(q);
        segments.push_back(std::move(segment));
        pending.swap(left);
    }
    return segments;
}

void run_back_segments(State& psi, State& lambda, const std::vector<BackStep>& steps,
                       const std::vector<BackSegment>& segments, std::size_t n, std::vector<double>& sums) {
    const ChunkSteps loop = chunk_steps_loop();
    Amplitude* p = psi.amplitudes.data();
    Amplitude* l = lambda.amplitudes.data();
    const bool on_pool = n > adjoint_pool_qubits && num_threads() > 1;
    // One buffer for a chunk of both states per thread at work, kept from one segment to the next
    // (on the heap: the module keeps its thread-local block to a few pointers).
    std::vector<std::vector<Amplitude>> buffers(on_pool ? num_threads() : 1);
    for (const BackSegment& segment : segments) {
        const std::size_t c = segment.local.size();
        const std::size_t size = std::size_t{1} << c;
        const std::size_t chunks = std::size_t{1} << (n - c);
        // Each step's qubits as positions within the chunk, and where its reads sum within the chunk's.
        std::vector<std::vector<std::size_t>> positions;
        std::vector<std::size_t> read_at;
        std::size_t reads = 0;
        for (std::size_t s : segment.order) {
            read_at.push_back(reads);
            reads += steps[s].reads.size();
            std::vector<std::size_t> at;
            for (std::size_t q : steps[s].qubits)
                at.push_back(static_cast<std::size_t>(
                    std::lower_bound(segment.local.begin(), segment.local.end(), q) - segment.local.begin()));
            positions.push_back(std::move(at));
        }
        std::vector<double> chunk_sums(chunks * reads, 0.0);
        if (chunks == 1) {
            loop(p, l, size, steps.data(), segment.order, positions, read_at, chunk_sums.data());
        } else {
            // The chunk's amplitudes lie in runs of 2^run side by side, at these offsets from its base.
            std::size_t run = 0;
            while (run < c && segment.local[run] == run) ++run;
            std::vector<std::size_t> offsets(std::size_t{1} << (c - run));
            for (std::size_t h = 0; h < offsets.size(); ++h) {
                std::size_t offset = 0;
                for (std::size_t m = run; m < c; ++m)
                    if ((h >> (m - run)) & 1u) offset |= std::size_t{1} << segment.local[m];
                offsets[h] = offset;
            }
            const std::size_t run_bytes = sizeof(Amplitude) << run;
            const auto chunk = [&](std::size_t r, std::vector<Amplitude>& buffer) {
                if (run == c) {
                    // The chunk's amplitudes lie side by side already: undone where they stand.
                    const std::size_t base = r << c;
                    loop(p + base, l + base, size, steps.data(), segment.order, positions, read_at,
                         chunk_sums.data() + r * reads);
                    return;
                }
                if (buffer.size() < 2 * size) buffer.resize(2 * size);
                Amplitude* bp = buffer.data();
                Amplitude* bl = bp + size;
                const std::size_t base = with_zeros(r, segment.local.data(), c);
                for (std::size_t h = 0; h < offsets.size(); ++h) {
                    std::memcpy(bp + (h << run), p + (base | offsets[h]), run_bytes);
                    std::memcpy(bl + (h << run), l + (base | offsets[h]), run_bytes);
                }
                loop(bp, bl, size, steps.data(), segment.order, positions, read_at, chunk_sums.data() + r * reads);
                for (std::size_t h = 0; h < offsets.size(); ++h) {
                    std::memcpy(p + (base | offsets[h]), bp + (h << run), run_bytes);
                    std::memcpy(l + (base | offsets[h]), bl + (h << run), run_bytes);
                }
            };
            if (!on_pool) {
                for (std::size_t r = 0; r < chunks; ++r) chunk(r, buffers[0]);
            } else {
                std::atomic<std::size_t> next{0}, slot{0};
                run_on_pool_threads(buffers.size(), [&] {
                    std::vector<Amplitude>& buffer = buffers[slot++];
                    for (std::size_t r = next++; r < chunks; r = next++) chunk(r, buffer);
                });
            }
        }
        for (std::size_t r = 0; r < chunks; ++r) {
            for (std::size_t i = 0; i < segment.order.size(); ++i) {
                const BackStep& step = steps[segment.order[i]];
                for (std::size_t s = 0; s < step.reads.size(); ++s)
                    sums[step.first_read + s] += chunk_sums[r * reads + read_at[i] + s];
            }
        }
    }
}

}  // namespace vorn::internal
