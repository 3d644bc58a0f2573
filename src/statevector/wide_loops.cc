#include "statevector/wide_loops.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "statevector/prefetch.h"

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vorn::internal {

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)

// Each copy of the loops is compiled for its own instruction set; which one runs is decided from
// the processor at run time, so the library still runs anywhere x86-64 does.
// WIDE_BITS is the register width; WIDE_DOUBLE is 1 for the double loops, 0 for the float ones.
#pragma GCC push_options
#pragma GCC target("avx2")
#define WIDE_BITS 256
#define WIDE_NAMESPACE avx2_loops
#define WIDE_DOUBLE 1
#include "statevector/wide_loops.inc"
#undef WIDE_NAMESPACE
#undef WIDE_DOUBLE
#define WIDE_NAMESPACE avx2_single_loops
#define WIDE_DOUBLE 0
#include "statevector/wide_loops.inc"
#undef WIDE_NAMESPACE
#undef WIDE_DOUBLE
#undef WIDE_BITS
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx512f")
#define WIDE_BITS 512
#define WIDE_NAMESPACE avx512_loops
#define WIDE_DOUBLE 1
#include "statevector/wide_loops.inc"
#undef WIDE_NAMESPACE
#undef WIDE_DOUBLE
#define WIDE_NAMESPACE avx512_single_loops
#define WIDE_DOUBLE 0
#include "statevector/wide_loops.inc"
#undef WIDE_NAMESPACE
#undef WIDE_DOUBLE
#undef WIDE_BITS
#pragma GCC pop_options

namespace {

// One instruction set's loops in both element types.
struct LoopSet {
    const WideLoopsOf<double>* doubles;
    const WideLoopsOf<float>* floats;
};

// The loops this processor can run, widest first.
std::vector<LoopSet> detect() {
    __builtin_cpu_init();
    std::vector<LoopSet> usable;
    if (__builtin_cpu_supports("avx512f")) usable.push_back({&avx512_loops::loops, &avx512_single_loops::loops});
    if (__builtin_cpu_supports("avx2")) usable.push_back({&avx2_loops::loops, &avx2_single_loops::loops});
    return usable;
}

}  // namespace

#else

namespace {

struct LoopSet {
    const WideLoopsOf<double>* doubles;
    const WideLoopsOf<float>* floats;
};

std::vector<LoopSet> detect() { return {}; }

}  // namespace

#endif

namespace {

std::atomic<std::size_t> widest{~std::size_t{0}};

const LoopSet* chosen_set() {
    static const std::vector<LoopSet> usable = detect();
    const std::size_t limit = widest.load(std::memory_order_relaxed);
    for (const LoopSet& set : usable) {
        if (set.doubles->complexes <= limit) return &set;
    }
    return nullptr;
}

}  // namespace

const WideLoops* wide_loops() {
    const LoopSet* set = chosen_set();
    return set == nullptr ? nullptr : set->doubles;
}

template <>
const WideLoopsOf<double>* wide_loops_of<double>() {
    return wide_loops();
}

template <>
const WideLoopsOf<float>* wide_loops_of<float>() {
    const LoopSet* set = chosen_set();
    return set == nullptr ? nullptr : set->floats;
}

void limit_wide_loops(std::size_t complexes) { widest.store(complexes); }

}  // namespace vorn::internal
