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

// `positions` must be distinct; `fixed` may hold only bits at those positions.
inline BitPattern make_pattern(std::initializer_list<std::size_t> positions, std::size_t fixed) {
    BitPattern pattern;
    for (std::size_t p : positions) {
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

// j with a zero bit inserted at each constrained position, lowest first.
inline std::size_t deposit(std::size_t j, const BitPattern& pattern) {
    for (std::size_t i = 0; i < pattern.count; ++i) {
        const std::size_t p = pattern.positions[i];
        j = ((j >> p) << (p + 1)) | (j & ((std::size_t{1} << p) - 1));
    }
    return j;
}

// x with the constrained bits removed, highest first.
inline std::size_t extract(std::size_t x, const BitPattern& pattern) {
    for (std::size_t i = pattern.count; i-- > 0;) {
        const std::size_t p = pattern.positions[i];
        x = ((x >> (p + 1)) << p) | (x & ((std::size_t{1} << p) - 1));
    }
    return x;
}

// The smallest passing index not below x. Where x first (from the top) disagrees with a fixed bit:
// if x has 0 there, setting it and taking the least of the bits below gives the answer; if x has
// 1, no index with x's higher bits passes, so move on to the next value of those bits.
inline std::size_t next_passing(std::size_t x, const BitPattern& pattern) {
    std::size_t mask = 0;
    for (std::size_t i = 0; i < pattern.count; ++i) mask |= std::size_t{1} << pattern.positions[i];
    for (;;) {
        const std::size_t differ = (x ^ pattern.fixed) & mask;
        if (differ == 0) return x;
        const std::size_t top = std::size_t{1} << (63 - std::countl_zero(differ));
        const std::size_t at_and_below = 2 * top - 1;
        if (pattern.fixed & top) return (x & ~at_and_below) | top | (pattern.fixed & (top - 1));
        x = (x | at_and_below) + 1;
    }
}

// The number of passing indices below x: the compressed number of the first one not below it.
inline std::size_t count_below(std::size_t x, const BitPattern& pattern) {
    return extract(next_passing(x, pattern), pattern);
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

// The same for the passing indices of [begin, end).
template <class F>
inline void for_each_run(std::size_t begin, std::size_t end, const BitPattern& pattern, F&& f) {
    for_each_compressed_run(count_below(begin, pattern), count_below(end, pattern), pattern, f);
}

}  // namespace vorn::internal
