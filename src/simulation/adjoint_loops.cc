/*
 * Undoes one back step on a state in blocks of its Dim local amplitudes, and picks at run time
 * which compiled copy of the chunk loops runs. with_zeros turns a block number into the basis
 * index with the step's bits cleared. any_step_of gathers each block from psi and lambda, adds
 * each read's Re <l|M|p>, applies U^dagger to both states and writes the block back. any_step
 * chooses Dim from the step's qubit count. The .inc file is compiled up to three times under
 * different namespaces and register widths, and chunk_steps_loop takes the widest copy that both
 * the detected processor and the cap from limit_adjoint_loops allow.
 */
#include "simulation/adjoint_loops.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <utility>

namespace vorn::internal {
namespace {

// The basis index whose bits at the (ascending) positions `sorted` are zero and whose other bits
// read `r` from the lowest up.
std::size_t with_zeros(std::size_t r, const std::size_t* sorted, std::size_t k) {
    // Each position opens a zero bit by shifting the bits above it up by one, so positions must
    // ascend; e.g. sorted {1}, r = 3 (0b11): low = 1, r = (2 << 1) | 1 = 5 (0b101).
    for (std::size_t j = 0; j < k; ++j) {
        const std::size_t low = r & ((std::size_t{1} << sorted[j]) - 1);
        r = ((r ^ low) << 1) | low;
    }
    return r;
}

// a * b written out: std::complex's operator* checks for infinities through a library call.
inline Amplitude times(Amplitude a, Amplitude b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// Any step, block by block on its Dim local amplitudes: each read's sum, then U^dagger (a monomial
// one as a permutation with factors, which is all cx, swap and the other controlled flips cost).
template <std::size_t Dim>
void any_step_of(Amplitude* p, Amplitude* l, std::size_t size, const BackStep& step,
                 const std::vector<std::size_t>& at, double* sum) {
    // Dim is a power of two, so k is the step's qubit count.
    constexpr std::size_t k = std::countr_zero(Dim);
    std::size_t sorted[k], offsets[Dim], from[Dim] = {};
    // A sorted copy for with_zeros, while at keeps its order, since bit m of a matrix index maps
    // to at[m].
    for (std::size_t m = 0; m < k; ++m) sorted[m] = at[m];
    std::sort(sorted, sorted + k);
    // E.g. at = {3, 0}: offsets = {0, 8, 1, 9}.
    for (std::size_t j = 0; j < Dim; ++j) {
        offsets[j] = 0;
        for (std::size_t m = 0; m < k; ++m)
            if ((j >> m) & 1u) offsets[j] |= std::size_t{1} << at[m];
    }
    const Amplitude* u = step.dagger.data();
    Amplitude factor[Dim] = {};
    // Records each row's single non-zero entry, so undo costs Dim products instead of Dim^2.
    if (step.monomial) {
        for (std::size_t i = 0; i < Dim; ++i) {
            for (std::size_t j = 0; j < Dim; ++j) {
                if (u[i * Dim + j] != Amplitude{}) {
                    from[i] = j;
                    factor[i] = u[i * Dim + j];
                }
            }
        }
    }
    const std::size_t reads = step.reads.size();
    // Sums build up per call and go into sum once at the end, in a fixed order.
    double acc[8] = {};
    Amplitude a[Dim], b[Dim], y[Dim];
    const auto undo = [&](Amplitude* x) {
        if (step.monomial) {
            for (std::size_t i = 0; i < Dim; ++i) y[i] = times(factor[i], x[from[i]]);
        } else {
            for (std::size_t i = 0; i < Dim; ++i) {
                Amplitude v{};
                for (std::size_t j = 0; j < Dim; ++j) v += times(u[i * Dim + j], x[j]);
                y[i] = v;
            }
        }
        for (std::size_t i = 0; i < Dim; ++i) x[i] = y[i];
    };
    // Each r gives a distinct base, so the size / Dim blocks cover every amplitude exactly once.
    for (std::size_t r = 0; r < size / Dim; ++r) {
        const std::size_t base = with_zeros(r, sorted, k);
        for (std::size_t j = 0; j < Dim; ++j) {
            a[j] = p[base | offsets[j]];
            b[j] = l[base | offsets[j]];
        }
        // Reads come before the undo: M_s = (dU/da) U^dagger takes the states as they stand before
        // the gate is undone.
        for (std::size_t s = 0; s < reads; ++s) {
            const Amplitude* m = step.reads[s].data();
            double term = 0.0;
            for (std::size_t i = 0; i < Dim; ++i) {
                Amplitude v{};
                for (std::size_t j = 0; j < Dim; ++j) v += times(m[i * Dim + j], a[j]);
                // Re(conj(b_i) v_i), with no complex conjugation or call needed.
                term += b[i].real() * v.real() + b[i].imag() * v.imag();
            }
            acc[s] += term;
        }
        // Both states are undone by the same U^dagger, so later reads see the same gates removed
        // from each.
        undo(a);
        undo(b);
        for (std::size_t j = 0; j < Dim; ++j) {
            p[base | offsets[j]] = a[j];
            l[base | offsets[j]] = b[j];
        }
    }
    for (std::size_t s = 0; s < reads; ++s) sum[s] += acc[s];
}

void any_step(Amplitude* p, Amplitude* l, std::size_t size, const BackStep& step,
              const std::vector<std::size_t>& at, double* sum) {
    // Dim = 2^(qubit count), so each width gets its own fixed-size arrays and unrolled loops.
    switch (at.size()) {
        case 1:
            return any_step_of<2>(p, l, size, step, at, sum);
        case 2:
            return any_step_of<4>(p, l, size, step, at, sum);
        case 3:
            return any_step_of<8>(p, l, size, step, at, sum);
        case 4:
            return any_step_of<16>(p, l, size, step, at, sum);
        default:
            return any_step_of<32>(p, l, size, step, at, sum);
    }
}

}  // namespace

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)

// Each copy is compiled for its own instruction set; the processor decides at run time which runs.
#pragma GCC push_options
#pragma GCC target("avx512f")
#define ADJOINT_BYTES 64
#define ADJOINT_NAMESPACE avx512_adjoint
#include "simulation/adjoint_loops.inc"
#undef ADJOINT_NAMESPACE
#undef ADJOINT_BYTES
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx2")
#define ADJOINT_BYTES 32
#define ADJOINT_NAMESPACE avx2_adjoint
#include "simulation/adjoint_loops.inc"
#undef ADJOINT_NAMESPACE
#undef ADJOINT_BYTES
#pragma GCC pop_options

#endif

#define ADJOINT_BYTES 16
#define ADJOINT_NAMESPACE portable_adjoint
#include "simulation/adjoint_loops.inc"
#undef ADJOINT_NAMESPACE
#undef ADJOINT_BYTES

namespace {

// The copies this processor runs, by register width in bytes (the portable one always).
struct Usable {
    bool avx512 = false;
    bool avx2 = false;
};

Usable detect() {
    Usable usable;
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
    // Fills in the processor data that __builtin_cpu_supports reads.
    __builtin_cpu_init();
    usable.avx512 = __builtin_cpu_supports("avx512f");
    usable.avx2 = __builtin_cpu_supports("avx2");
#endif
    return usable;
}

// All bits set: no cap until limit_adjoint_loops lowers it.
std::atomic<std::size_t> widest_bytes{~std::size_t{0}};

}  // namespace

ChunkSteps chunk_steps_loop() {
    // Detected once, on the first call, through thread-safe static initialisation.
    static const Usable usable = detect();
    // Relaxed: only the value is read, and no other memory is ordered by it.
    const std::size_t limit = widest_bytes.load(std::memory_order_relaxed);
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
    // E.g. on an AVX-512 processor a cap of 32 gives the AVX2 copy and a cap of 16 gives the
    // portable one.
    if (usable.avx512 && limit >= 64) return &avx512_adjoint::chunk_steps;
    if (usable.avx2 && limit >= 32) return &avx2_adjoint::chunk_steps;
#else
    (void)usable;
    (void)limit;
#endif
    return &portable_adjoint::chunk_steps;
}

void limit_adjoint_loops(std::size_t bytes) { widest_bytes.store(bytes, std::memory_order_relaxed); }

}  // namespace vorn::internal
