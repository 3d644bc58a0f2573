#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <initializer_list>

// Kernels touch only the indices whose bits at a few positions hold fixed values (a control set, a
// target clear). Rather than testing every index of a range, they enumerate the passing ones
// directly: the j-th passing index is j with a zero bit inserted at each constrained position, OR
// the fixed bits. Consecutive j give indices at a constant stride, in runs, which is what the
// kernels' inner loops walk.
namespace vorn::internal {

struct BitPattern {
    std::size_t positions[3] = {};  // ascending
    std::size_t count = 0;
    std::size_t fixed = 0;   // the values the constrained bits must hold
    std::size_t stride = 1;  // 2^(lowest unconstrained bit): the step between consecutive passing indices
    std::size_t run = 1;     // how many consecutive j share one stride-run: 2^(free bits below the next
                             // constrained position above the lowest free bit)
};

// `positions` (at most three) must be distinct; `fixed` may hold only bits at those positions.
inline BitPattern make_pattern(const std::size_t* positions, std::size_t count, std::size_t fixed) {
    BitPattern pattern;
    for (const std::size_t* at = positions; at != positions + count; ++at) {
        const std::size_t p = *at;
        // Insertion sort of at most three entries.
        std::size_t i = pattern.count++;
        for (; i > 0 && pattern.positions[i - 1] > p; --i) pattern.positions[i] = pattern.positions[i - 1];
        pattern.positions[i] = p;
    }
    pattern.fixed = fixed;
    std::size_t mask = 0;
    for (std::size_t i = 0; i < pattern.count; ++i) mask |= std::size_t{1} << pattern.positions[i];
    const int lowest_free = std::countr_one(mask);
    pattern.stride = std::size_t{1} << lowest_free;
    const std::size_t above = mask >> lowest_free;
    const int run_bits = above == 0 ? 62 : std::countr_zero(above);
    pattern.run = std::size_t{1} << std::min(run_bits, 62);
    return pattern;
}

inline BitPattern make_pattern(std::initializer_list<std::size_t> positions, std::size_t fixed) {
    return make_pattern(positions.begin(), positions.size(), fixed);
}

// j with a zero bit inserted at position p: the bits below p stay, the others move up one. Every
// walk over the indices with some bits fixed (kernels, collapse, the compact shot states) numbers
// them through this one helper.
inline std::size_t insert_zero_bit(std::size_t j, std::size_t p) {
    return ((j >> p) << (p + 1)) | (j & ((std::size_t{1} << p) - 1));
}

// j with a zero bit inserted at each of `count` ascending positions, lowest first.
inline std::size_t insert_zero_bits(std::size_t j, const std::size_t* ascending, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) j = insert_zero_bit(j, ascending[i]);
    return j;
}

// j with a zero bit inserted at each constrained position, lowest first.
inline std::size_t deposit(std::size_t j, const BitPattern& pattern) {
    return insert_zero_bits(j, pattern.positions, pattern.count);
}

// Calls f(first, length) for the passing indices numbered j to stop - 1, in ascending order, grouped
// into runs first, first + stride, ..., first + (length - 1) * stride.
template <class F>
inline void for_each_compressed_run(std::size_t j, std::size_t stop, const BitPattern& pattern, F&& f) {
    while (j < stop) {
        const std::size_t length = std::min(stop - j, pattern.run - (j & (pattern.run - 1)));
        f(deposit(j, pattern) | pattern.fixed, length);
        j += length;
    }
}

// The share of one range [begin, end) of a parallel loop over all N = 2^n indices: the passing
// indices numbered (begin >> c) to (end >> c) - 1, c being the number of constrained bits. Exactly
// N >> c indices pass, so the ranges of one loop, which partition [0, N), hand every passing index
// to exactly one range, and equal ranges get equal shares wherever the constrained bits lie. (The
// passing indices that merely fall inside a range would leave a thread idle: for a gate on the top
// qubit they all lie in the lower half of the index space.)
template <class F>
inline void for_each_share_run(std::size_t begin, std::size_t end, const BitPattern& pattern, F&& f) {
    for_each_compressed_run(begin >> pattern.count, end >> pattern.count, pattern, f);
}

}  // namespace vorn::internal
