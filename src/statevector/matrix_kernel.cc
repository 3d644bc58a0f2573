#include <algorithm>
#include <complex>
#include <cstddef>
#include <type_traits>
#include <vector>

#include "statevector/complex_lane.h"
#include "statevector/index_walk.h"
#include "statevector/kernels.h"
#include "statevector/program.h"
#include "statevector/wide_loops.h"

namespace vorn::internal {
namespace {

// The matrix in element type T: the given entries themselves for double, a copy rounded to float
// (held in `rounded`) for float.
template <class T>
const std::complex<T>* matrix_as(const std::vector<Amplitude>& matrix, std::vector<std::complex<T>>& rounded) {
    if constexpr (std::is_same_v<T, double>) {
        return matrix.data();
    } else {
        rounded.resize(matrix.size());
        for (std::size_t e = 0; e < matrix.size(); ++e) rounded[e] = entry_as<T>(matrix[e]);
        return rounded.data();
    }
}

// One pass for 1 to 3 qubits, the widths fusion produces: the dim inputs of a base index stay in
// registers. Each output row is 0 + m[row][0]*in[0] + m[row][1]*in[1] + ..., in that order.
// With wide registers, runs of consecutive base indices take several bases per register.
template <class T, std::size_t Dim>
void small_matrix_pass(LoopPolicy loops, std::complex<T>* amp, std::size_t n, const BitPattern& pattern,
                       const std::size_t* offsets, const FactorOf<T>* factors, const std::complex<T>* matrix) {
    using Amp = std::complex<T>;
    const WideLoopsOf<T>* wide = Dim > 2 ? wide_loops_of<T>() : nullptr;
    const bool use_wide = wide != nullptr && pattern.stride == 1 && pattern.run >= wide->complexes;
    // Qubits 0 .. k-1: base j is j * Dim, and its amplitudes are adjacent.
    if (wide != nullptr && Dim >= wide->complexes && pattern.positions[pattern.count - 1] == pattern.count - 1) {
        loops.run(n / Dim, [&](std::size_t begin, std::size_t end) {
            wide->matrix_adjacent(amp + begin * Dim, end - begin, Dim, offsets, matrix);
        });
        return;
    }
    loops.run(n / Dim, [&](std::size_t begin, std::size_t end) {
        std::size_t offset[Dim];
        std::copy(offsets, offsets + Dim, offset);
        for_each_compressed_run(begin, end, pattern, [&](std::size_t first, std::size_t length) {
            Amp* p = amp + first;
            std::size_t i = 0;
            if (use_wide) {
                i = length - length % wide->complexes;
                wide->matrix_run(p, i, Dim, offset, matrix);
                p += i;
            }
            for (; i < length; ++i, p += pattern.stride) {
                LaneOf<T> in[Dim];
                LaneOf<T> in_swapped[Dim];
                for (std::size_t l = 0; l < Dim; ++l) {
                    in[l] = load(p + offset[l]);
                    in_swapped[l] = swap_parts(in[l]);
                }
                for (std::size_t row = 0; row < Dim; ++row) {
                    LaneOf<T> sum = zero_lane_as<T>();
                    for (std::size_t col = 0; col < Dim; ++col) {
                        sum = add(sum, mul(factors[row * Dim + col], in[col], in_swapped[col]));
                    }
                    store(p + offset[row], sum);
                }
            }
        });
    });
}

// Any other width, directly: base = j with a zero bit inserted at each sorted qubit position.
template <class T>
void wide_matrix_pass(LoopPolicy loops, std::complex<T>* amp, std::size_t n, const std::vector<std::size_t>& sorted,
                      const std::vector<std::size_t>& offset, const std::vector<FactorOf<T>>& factors) {
    const std::size_t dim = offset.size();
    loops.run(n / dim, [&](std::size_t begin, std::size_t end) {
        std::vector<LaneOf<T>> in(dim);
        for (std::size_t j = begin; j < end; ++j) {
            const std::size_t base = insert_zero_bits(j, sorted.data(), sorted.size());
            for (std::size_t l = 0; l < dim; ++l) in[l] = load(amp + (base | offset[l]));
            for (std::size_t row = 0; row < dim; ++row) {
                LaneOf<T> sum = zero_lane_as<T>();
                for (std::size_t col = 0; col < dim; ++col)
                    sum = add(sum, mul(factors[row * dim + col], in[col]));
                store(amp + (base | offset[row]), sum);
            }
        }
    });
}

// Blocks of 4 to 6 qubits with wide registers, every base of a range through the same loop (so
// that the rounding of a base never depends on where a thread's range ends).
template <class T>
void big_matrix_pass(LoopPolicy loops, const WideLoopsOf<T>& wide, std::complex<T>* amp, std::size_t n,
                     const std::vector<std::size_t>& sorted, const std::vector<std::size_t>& offset,
                     const std::complex<T>* matrix, bool fma) {
    const std::size_t dim = offset.size();
    loops.run(n / dim, [&](std::size_t begin, std::size_t end) {
        wide.matrix_big(amp, begin, end - begin, sorted.data(), sorted.size(), dim, offset.data(), matrix, fma);
    });
}

// Prepared once per block for matrix_big: sorted qubits, offsets, matrix (in the element type T).
template <class T>
struct PreparedBlock {
    std::vector<std::size_t> sorted;
    std::vector<std::size_t> offset;
    const std::complex<T>* matrix;
    std::vector<std::complex<T>> rounded;  // the float copy of the matrix, for T = float
};

template <class T>
PreparedBlock<T> prepare(const std::vector<std::size_t>& qubits, const std::vector<Amplitude>& matrix) {
    PreparedBlock<T> block{qubits, std::vector<std::size_t>(std::size_t{1} << qubits.size(), 0), nullptr, {}};
    block.matrix = matrix_as<T>(matrix, block.rounded);
    std::sort(block.sorted.begin(), block.sorted.end());
    for (std::size_t l = 0; l < block.offset.size(); ++l) {
        for (std::size_t m = 0; m < qubits.size(); ++m) {
            if ((l >> m) & 1) block.offset[l] += std::size_t{1} << qubits[m];
        }
    }
    return block;
}

template <class T>
void matrix_pass(LoopPolicy loops, State& state, const std::vector<std::size_t>& qubits,
                 const std::vector<Amplitude>& matrix_given, bool fma) {
    std::vector<std::complex<T>> rounded;
    const std::complex<T>* matrix = matrix_as<T>(matrix_given, rounded);
    const std::size_t dim = std::size_t{1} << qubits.size();
    std::vector<std::size_t> sorted = qubits;
    std::sort(sorted.begin(), sorted.end());
    // offset[l]: the sum of 2^qubits[m] over the bits m set in l (list order, not sorted order).
    std::vector<std::size_t> offset(dim, 0);
    for (std::size_t l = 0; l < dim; ++l) {
        for (std::size_t m = 0; m < qubits.size(); ++m) {
            if ((l >> m) & 1) offset[l] += std::size_t{1} << qubits[m];
        }
    }
    std::vector<FactorOf<T>> factors(dim * dim);
    for (std::size_t e = 0; e < dim * dim; ++e) factors[e] = factor_as<T>(matrix_given[e]);

    std::vector<std::complex<T>>& amplitudes = amplitudes_of<T>(state);
    std::complex<T>* const amp = amplitudes.data();
    const std::size_t n = amplitudes.size();
    switch (qubits.size()) {
        case 1:
            small_matrix_pass<T, 2>(loops, amp, n, make_pattern({sorted[0]}, 0), offset.data(), factors.data(),
                                    matrix);
            break;
        case 2:
            small_matrix_pass<T, 4>(loops, amp, n, make_pattern({sorted[0], sorted[1]}, 0), offset.data(),
                                    factors.data(), matrix);
            break;
        case 3:
            small_matrix_pass<T, 8>(loops, amp, n, make_pattern({sorted[0], sorted[1], sorted[2]}, 0),
                                    offset.data(), factors.data(), matrix);
            break;
        default: {
            const WideLoopsOf<T>* wide = wide_loops_of<T>();
            if (wide != nullptr && dim >= 16 && dim <= 64) {
                big_matrix_pass<T>(loops, *wide, amp, n, sorted, offset, matrix, fma);
            } else {
                wide_matrix_pass<T>(loops, amp, n, sorted, offset, factors);
            }
            break;
        }
    }
}

template <class T>
void matrices_in_chunks(State& state, const std::vector<DenseBlock>& blocks, ChunkShape shape, LoopPolicy loops) {
    const WideLoopsOf<T>* wide = wide_loops_of<T>();
    const std::size_t n = state_qubit_count(state);
    if (wide == nullptr || shape.high > n || shape.low > shape.high) {
        for (const DenseBlock& block : blocks) matrix_pass<T>(loops, state, block.qubits, block.matrix, true);
        return;
    }
    std::vector<PreparedBlock<T>> prepared;
    prepared.reserve(blocks.size());
    for (const DenseBlock& block : blocks) {
        prepared.push_back(prepare<T>(block.qubits, block.matrix));
        std::vector<std::size_t>& sorted = prepared.back().sorted;
        for (std::size_t q = shape.low; q < shape.high; ++q) sorted.push_back(q);
        std::sort(sorted.begin(), sorted.end());
    }
    std::vector<std::complex<T>>& amplitudes = amplitudes_of<T>(state);
    std::complex<T>* const amp = amplitudes.data();
    const std::size_t held = n - (shape.high - shape.low);
    const std::size_t size = std::size_t{1} << held;
    loops.run(amplitudes.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t c = (begin + size - 1) / size; c < (end + size - 1) / size; ++c) {
            std::complex<T>* const first = amp + (c << shape.low);
            for (const PreparedBlock<T>& block : prepared) {
                const std::size_t dim = block.offset.size();
                wide->matrix_big(first, 0, size / dim, block.sorted.data(), block.sorted.size(), dim,
                                 block.offset.data(), block.matrix, true);
            }
        }
    });
}

}  // namespace

void apply_matrix(State& state, const std::vector<std::size_t>& qubits, const std::vector<Amplitude>& matrix,
                  LoopPolicy loops) {
    by_precision(state, [&]<class T>() { matrix_pass<T>(loops, state, qubits, matrix, false); });
}

void apply_matrix_fused(State& state, const std::vector<std::size_t>& qubits,
                        const std::vector<Amplitude>& matrix, LoopPolicy loops) {
    by_precision(state, [&]<class T>() { matrix_pass<T>(loops, state, qubits, matrix, true); });
}

bool fits_chunks(const std::vector<std::size_t>& qubits, ChunkShape shape) {
    return wide_loops() != nullptr && qubits.size() >= 4 && qubits.size() <= 6 &&
           std::all_of(qubits.begin(), qubits.end(),
                       [&](std::size_t q) { return q < shape.low || q >= shape.high; });
}

// Chunk c is the amplitudes whose fixed qubits spell c. Within it, a block's bases are found as
// everywhere (a zero bit inserted at each of the block's qubits), with a zero bit inserted at each
// fixed qubit as well, from the chunk's first amplitude. A thread takes the chunks whose number,
// scaled to the amplitude count, falls in its share, so every chunk is taken once, whole, whatever
// the thread count; within a chunk each block runs the same loop over the same bases as in
// apply_matrix_fused.
void apply_matrices_fused_in_chunks(State& state, const std::vector<DenseBlock>& blocks, ChunkShape shape,
                                    LoopPolicy loops) {
    by_precision(state, [&]<class T>() { matrices_in_chunks<T>(state, blocks, shape, loops); });
}

}  // namespace vorn::internal
