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
#pragma GCC push_options
#pragma GCC target("avx2")
#define WIDE_NAMESPACE avx2_loops
#define WIDE_DOUBLES 4
#include "statevector/wide_loops.inc"
#undef WIDE_NAMESPACE
#undef WIDE_DOUBLES
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx512f")
#define WIDE_NAMESPACE avx512_loops
#define WIDE_DOUBLES 8
#include "statevector/wide_loops.inc"
#undef WIDE_NAMESPACE
#undef WIDE_DOUBLES
#pragma GCC pop_options

namespace {

// The loops this processor can run, widest first.
std::vector<const WideLoops*> detect() {
    __builtin_cpu_init();
    std::vector<const WideLoops*> usable;
    if (__builtin_cpu_supports("avx512f")) usable.push_back(&avx512_loops::loops);
    if (__builtin_cpu_supports("avx2")) usable.push_back(&avx2_loops::loops);
    return usable;
}

}  // namespace

#else

namespace {

std::vector<const WideLoops*> detect() { return {}; }

}  // namespace

#endif

namespace {

std::atomic<std::size_t> widest{~std::size_t{0}};

}  // namespace

const WideLoops* wide_loops() {
    static const std::vector<const WideLoops*> usable = detect();
    const std::size_t limit = widest.load(std::memory_order_relaxed);
    for (const WideLoops* loops : usable) {
        if (loops->complexes <= limit) return loops;
    }
    return nullptr;
}

void limit_wide_loops(std::size_t complexes) { widest.store(complexes); }

}  // namespace vorn::internal
