#include <algorithm>
#include <complex>
#include <cstddef>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "statevector/kernels.h"

// A run of diagonal gates multiplies every amplitude by one phase, the product of one entry of each
// gate's diagonal. The index is split into its low `chunk_bits` bits and the rest: the state is
// walked in chunks of 2^chunk_bits consecutive amplitudes, and within a chunk the phase is a table
// lookup by the low bits times a scalar for the chunk.
//  - Gates on low qubits only go into a base table, built once.
//  - Gates on low and high qubits depend, within a chunk, on the chunk's bits at their high qubits
//    (the key): one table per key value holds the base table times these gates. Gates with one high
//    qubit (cp, cz, crz between a low and a high qubit: the QFT fan) give two factor tables per key
//    bit, and the key tables are built from them by doubling, one product per entry and key value.
//  - Gates on high qubits only give the chunk's scalar.
// A run whose keys would span more than `key_bits_max` qubits is split into several passes (the
// gates of a run commute). Every amplitude's product is formed in the same order whichever thread
// handles it, so the result does not depend on the thread count.
namespace vorn::internal {
namespace {

constexpr std::size_t chunk_bits_max = diagonal_chunk_qubits;
constexpr std::size_t key_bits_max = 6;

const Amplitude one{1.0, 0.0};

// (a * b) without the library's recovery path for infinities; the inputs are finite.
inline Amplitude times(Amplitude a, Amplitude b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// The entry of `term` for basis index i.
inline const Amplitude& entry(const DiagonalTerm& term, std::size_t i) {
    std::size_t local = 0;
    for (std::size_t m = 0; m < term.qubits.size(); ++m) local |= ((i >> term.qubits[m]) & 1) << m;
    return term.diagonal[local];
}

#if defined(__SSE2__)
// Each amplitude times its table entry: (tr*xr - ti*xi, tr*xi + ti*xr), the textbook roundings.
void multiply_run(Amplitude* p, const Amplitude* t, std::size_t length) {
    double* x = reinterpret_cast<double*>(p);
    const double* y = reinterpret_cast<const double*>(t);
    const __m128d sign = _mm_set_pd(1.0, -1.0);
    for (std::size_t i = 0; i < length; ++i) {
        const __m128d a = _mm_loadu_pd(x + 2 * i);
        const __m128d e = _mm_loadu_pd(y + 2 * i);
        const __m128d swapped = _mm_shuffle_pd(a, a, 1);
        const __m128d re = _mm_unpacklo_pd(e, e);
        const __m128d im = _mm_mul_pd(_mm_unpackhi_pd(e, e), sign);
        _mm_storeu_pd(x + 2 * i, _mm_add_pd(_mm_mul_pd(re, a), _mm_mul_pd(im, swapped)));
    }
}
#else
void multiply_run(Amplitude* p, const Amplitude* t, std::size_t length) {
    double* x = reinterpret_cast<double*>(p);
    const double* y = reinterpret_cast<const double*>(t);
    for (std::size_t i = 0; i < length; ++i) {
        const double ar = x[2 * i], ai = x[2 * i + 1], tr = y[2 * i], ti = y[2 * i + 1];
        x[2 * i] = ar * tr + (-ti) * ai;
        x[2 * i + 1] = ar * ti + ai * tr;
    }
}
#endif

// The single-precision forms: the same products in float, the tables and scalar rounded from the
// double ones once per pass.
void multiply_run(std::complex<float>* p, const std::complex<float>* t, std::size_t length) {
    float* x = reinterpret_cast<float*>(p);
    const float* y = reinterpret_cast<const float*>(t);
    for (std::size_t i = 0; i < length; ++i) {
        const float ar = x[2 * i], ai = x[2 * i + 1], tr = y[2 * i], ti = y[2 * i + 1];
        x[2 * i] = ar * tr + (-ti) * ai;
        x[2 * i + 1] = ar * ti + ai * tr;
    }
}

template <class T>
void scale_run(std::complex<T>* p, Amplitude s, std::size_t length) {
    T* x = reinterpret_cast<T*>(p);
    const T sr = static_cast<T>(s.real()), si = static_cast<T>(s.imag());
    for (std::size_t i = 0; i < length; ++i) {
        const T ar = x[2 * i], ai = x[2 * i + 1];
        x[2 * i] = ar * sr - ai * si;
        x[2 * i + 1] = ar * si + ai * sr;
    }
}

template <class T>
void multiply_pass(LoopPolicy loops, State& state, std::size_t first_index, const std::vector<Amplitude>& tables_given,
                   const std::vector<const DiagonalTerm*>& high, std::size_t chunk_bits,
                   const std::vector<std::size_t>& key);

// One pass for terms whose key qubits number at most key_bits_max.
void diagonal_pass(LoopPolicy loops, State& state, std::size_t first_index,
                   const std::vector<const DiagonalTerm*>& terms, std::size_t chunk_bits,
                   const std::vector<std::size_t>& key) {
    const std::size_t chunk = std::size_t{1} << chunk_bits;
    std::vector<const DiagonalTerm*> mixed, high;
    std::vector<Amplitude> base(chunk, one);
    for (const DiagonalTerm* term : terms) {
        const bool any_low = std::any_of(term->qubits.begin(), term->qubits.end(),
                                         [&](std::size_t q) { return q < chunk_bits; });
        const bool any_high = std::any_of(term->qubits.begin(), term->qubits.end(),
                                          [&](std::size_t q) { return q >= chunk_bits; });
        if (!any_high) {
            for (std::size_t b = 0; b < chunk; ++b) {
                const Amplitude& d = entry(*term, b);
                if (d != one) base[b] = times(base[b], d);
            }
        } else if (any_low) {
            mixed.push_back(term);
        } else {
            high.push_back(term);
        }
    }
    const std::size_t keys = std::size_t{1} << key.size();
    std::vector<Amplitude> tables(keys * chunk);
    std::copy(base.begin(), base.end(), tables.begin());
    // Terms with one high qubit: factor tables for that key bit clear (0) and set (1).
    std::vector<const DiagonalTerm*> tied;  // terms with two or more high qubits
    std::vector<Amplitude> factors(2 * key.size() * chunk, one);
    for (const DiagonalTerm* term : mixed) {
        std::size_t high_qubits = 0, bit = 0;
        for (std::size_t q : term->qubits) {
            if (q < chunk_bits) continue;
            ++high_qubits;
            bit = static_cast<std::size_t>(std::find(key.begin(), key.end(), q) - key.begin());
        }
        if (high_qubits > 1) {
            tied.push_back(term);
            continue;
        }
        for (std::size_t value = 0; value < 2; ++value) {
            Amplitude* factor = factors.data() + (2 * bit + value) * chunk;
            const std::size_t high = value << key[bit];
            for (std::size_t b = 0; b < chunk; ++b) {
                const Amplitude& d = entry(*term, high | b);
                if (d != one) factor[b] = times(factor[b], d);
            }
        }
    }
    // Doubling: the tables of key values below 2^i, each times the factor of bit i clear or set.
    for (std::size_t i = 0; i < key.size(); ++i) {
        const Amplitude* clear = factors.data() + 2 * i * chunk;
        const Amplitude* set = clear + chunk;
        const bool clear_is_one =
            std::all_of(clear, clear + chunk, [](const Amplitude& a) { return a == one; });
        for (std::size_t kappa = 0; kappa < (std::size_t{1} << i); ++kappa) {
            Amplitude* low_table = tables.data() + kappa * chunk;
            Amplitude* high_table = tables.data() + (kappa | (std::size_t{1} << i)) * chunk;
            for (std::size_t b = 0; b < chunk; ++b) high_table[b] = times(low_table[b], set[b]);
            if (!clear_is_one) {
                for (std::size_t b = 0; b < chunk; ++b) low_table[b] = times(low_table[b], clear[b]);
            }
        }
    }
    for (std::size_t kappa = 0; kappa < keys && !tied.empty(); ++kappa) {
        Amplitude* table = tables.data() + kappa * chunk;
        std::size_t bits = 0;
        for (std::size_t i = 0; i < key.size(); ++i) bits |= ((kappa >> i) & 1) << key[i];
        for (const DiagonalTerm* term : tied) {
            for (std::size_t b = 0; b < chunk; ++b) {
                const Amplitude& d = entry(*term, bits | b);
                if (d != one) table[b] = times(table[b], d);
            }
        }
    }
    by_precision(state,
                 [&]<class T>() { multiply_pass<T>(loops, state, first_index, tables, high, chunk_bits, key); });
}

// Every amplitude times its chunk's table entry, then the chunk's scalar from the high-only terms.
// `first` walks the indices of the whole state; the slice holds those from first_index on.
template <class T>
void multiply_pass(LoopPolicy loops, State& state, std::size_t first_index, const std::vector<Amplitude>& tables_given,
                   const std::vector<const DiagonalTerm*>& high, std::size_t chunk_bits,
                   const std::vector<std::size_t>& key) {
    const std::size_t chunk = std::size_t{1} << chunk_bits;
    const std::size_t low = chunk - 1;
    std::vector<std::complex<T>> rounded;
    const std::complex<T>* tables;
    if constexpr (std::is_same_v<T, double>) {
        tables = tables_given.data();
    } else {
        rounded.resize(tables_given.size());
        for (std::size_t e = 0; e < rounded.size(); ++e) rounded[e] = entry_as<T>(tables_given[e]);
        tables = rounded.data();
    }
    std::vector<std::complex<T>>& amplitudes = amplitudes_of<T>(state);
    std::complex<T>* const amp = amplitudes.data();
    loops.run(amplitudes.size(), [&](std::size_t begin, std::size_t end) {
        begin += first_index;
        end += first_index;
        for (std::size_t first = begin; first < end;) {
            const std::size_t start = first & ~low;
            const std::size_t stop = std::min(end, start + chunk);
            std::size_t kappa = 0;
            for (std::size_t i = 0; i < key.size(); ++i) kappa |= ((start >> key[i]) & 1) << i;
            Amplitude s = one;
            for (const DiagonalTerm* term : high) {
                const Amplitude& d = entry(*term, start);
                if (d != one) s = times(s, d);
            }
            multiply_run(amp + (first - first_index), tables + kappa * chunk + (first & low), stop - first);
            if (s != one) scale_run<T>(amp + (first - first_index), s, stop - first);
            first = stop;
        }
    });
}

}  // namespace

void apply_diagonal(State& state, const std::vector<DiagonalTerm>& terms, LoopPolicy loops) {
    std::size_t n = 0;
    while ((std::size_t{1} << n) < state.size()) ++n;
    apply_diagonal_to_slice(state, terms, n, 0, loops);
}

void apply_diagonal_to_slice(State& slice, const std::vector<DiagonalTerm>& terms, std::size_t n,
                             std::size_t first_index, LoopPolicy loops) {
    State& state = slice;
    const std::size_t chunk_bits = std::min(n, chunk_bits_max);
    // Terms in order, cut into passes whenever the key qubits of a pass would exceed the limit.
    std::vector<const DiagonalTerm*> pass;
    std::vector<std::size_t> key;
    for (const DiagonalTerm& term : terms) {
        const bool any_low = std::any_of(term.qubits.begin(), term.qubits.end(),
                                         [&](std::size_t q) { return q < chunk_bits; });
        std::vector<std::size_t> widened = key;
        if (any_low) {
            for (std::size_t q : term.qubits) {
                if (q >= chunk_bits && std::find(widened.begin(), widened.end(), q) == widened.end())
                    widened.push_back(q);
            }
        }
        if (widened.size() > key_bits_max && !pass.empty()) {
            diagonal_pass(loops, state, first_index, pass, chunk_bits, key);
            pass.clear();
            key.clear();
            widened.clear();
            if (any_low) {
                for (std::size_t q : term.qubits)
                    if (q >= chunk_bits) widened.push_back(q);
            }
        }
        pass.push_back(&term);
        key = std::move(widened);
    }
    if (!pass.empty()) diagonal_pass(loops, state, first_index, pass, chunk_bits, key);
}

}  // namespace vorn::internal
