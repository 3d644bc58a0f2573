#include "statevector/kernels.h"

#include <algorithm>
#include <complex>
#include <cstddef>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "statevector/complex_lane.h"
#include "statevector/index_walk.h"
#include "statevector/prefetch.h"
#include "statevector/wide_loops.h"

// Every kernel visits, for each range of its loop, only its share of the indices that pass its bit
// test (see index_walk.h); each such index writes itself and one partner whose own test fails, so the threads
// write disjoint amplitudes. The arithmetic on each amplitude is fixed to the last bit; only which
// loop visits an index is left to the enumeration.
namespace vorn::internal {
namespace {

std::size_t bit(std::size_t q) { return std::size_t{1} << q; }

// op(p, p + partner) for every passing index p of the state's amplitudes of element type T.
template <class T, class PairOp>
void for_each_pair(LoopPolicy loops, State& state, const BitPattern& pattern, std::ptrdiff_t partner,
                   PairOp op) {
    using Amp = std::complex<T>;
    std::vector<Amp>& amplitudes = amplitudes_of<T>(state);
    Amp* const amp = amplitudes.data();
    loops.run(amplitudes.size(), [&](std::size_t begin, std::size_t end) {
        for_each_share_run(begin, end, pattern, [&](std::size_t first, std::size_t length) {
            const std::size_t stride = pattern.stride;
            Amp* p = amp + first;
            if (stride == 1) {
                for (Amp* stop = p + length; p != stop; ++p) op(p, p + partner);
            } else {
                for (std::size_t i = 0; i < length; ++i, p += stride) {
                    fetch_ahead(p);
                    op(p, p + partner);
                }
            }
        });
    });
}

// The 2x2 image of (a0, a1) = (*p0, *p1), summed in the order m00*a0 + m01*a1.
template <class T>
struct PairMatrix {
    FactorOf<T> m00, m01, m10, m11;

    PairMatrix(Amplitude a00, Amplitude a01, Amplitude a10, Amplitude a11)
        : m00(factor_as<T>(a00)), m01(factor_as<T>(a01)), m10(factor_as<T>(a10)), m11(factor_as<T>(a11)) {}

    void operator()(std::complex<T>* p0, std::complex<T>* p1) const {
        const LaneOf<T> a0 = load(p0);
        const LaneOf<T> a1 = load(p1);
        store(p0, add(mul(m00, a0), mul(m01, a1)));
        store(p1, add(mul(m10, a0), mul(m11, a1)));
    }
};

#if defined(__SSE2__)
// The float pair in one register: (a0, a1) side by side and both outputs at once, with the same
// products summed in the same order as the portable form above, so the bits are its bits. The
// portable form takes four times the instructions, which a memory-bound pass of float amplitudes
// (half the bytes of double) can no longer hide.
template <>
struct PairMatrix<float> {
    __m128 re0, im0, re1, im1;  // (m00r, m00r, m10r, m10r), (-m00i, m00i, -m10i, m10i); the same of column 1

    PairMatrix(Amplitude a00, Amplitude a01, Amplitude a10, Amplitude a11) {
        const SingleFactor f00 = factor_as<float>(a00), f01 = factor_as<float>(a01);
        const SingleFactor f10 = factor_as<float>(a10), f11 = factor_as<float>(a11);
        re0 = _mm_setr_ps(f00.re, f00.re, f10.re, f10.re);
        im0 = _mm_setr_ps(-f00.im, f00.im, -f10.im, f10.im);
        re1 = _mm_setr_ps(f01.re, f01.re, f11.re, f11.re);
        im1 = _mm_setr_ps(-f01.im, f01.im, -f11.im, f11.im);
    }

    void operator()(std::complex<float>* p0, std::complex<float>* p1) const {
        const __m128d d0 = _mm_load_sd(reinterpret_cast<const double*>(p0));
        const __m128d d1 = _mm_load_sd(reinterpret_cast<const double*>(p1));
        const __m128 x = _mm_castpd_ps(_mm_unpacklo_pd(d0, d0));  // (a0r, a0i, a0r, a0i)
        const __m128 y = _mm_castpd_ps(_mm_unpacklo_pd(d1, d1));
        const __m128 xs = _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 3, 0, 1));  // (a0i, a0r, a0i, a0r)
        const __m128 ys = _mm_shuffle_ps(y, y, _MM_SHUFFLE(2, 3, 0, 1));
        const __m128 out = _mm_add_ps(_mm_add_ps(_mm_mul_ps(re0, x), _mm_mul_ps(im0, xs)),
                                      _mm_add_ps(_mm_mul_ps(re1, y), _mm_mul_ps(im1, ys)));
        _mm_storel_pi(reinterpret_cast<__m64*>(p0), out);
        _mm_storeh_pi(reinterpret_cast<__m64*>(p1), out);
    }
};
#endif

struct Exchange {
    template <class A>
    void operator()(A* p0, A* p1) const {
        const auto a0 = load(p0);
        const auto a1 = load(p1);
        store(p0, a1);
        store(p1, a0);
    }
};

constexpr Exchange exchange{};

// The busiest kernel of all. With wide registers, the whole blocks of 2^(t+1) amplitudes inside a
// range go through the wide loops in one call; only partial blocks at the range ends (and a
// remainder that does not fill a register) go one pair at a time.
template <class T>
void single_as(State& state, std::size_t target, Amplitude m00, Amplitude m01, Amplitude m10, Amplitude m11,
               LoopPolicy loops) {
    using Amp = std::complex<T>;
    const PairMatrix<T> matrix(m00, m01, m10, m11);
    const BitPattern pattern = make_pattern({target}, 0);
    const std::size_t half = bit(target);
    const WideLoopsOf<T>* wide = wide_loops_of<T>();
    if (wide == nullptr) {
        for_each_pair<T>(loops, state, pattern, static_cast<std::ptrdiff_t>(half), matrix);
        return;
    }
    const Amp m[4] = {entry_as<T>(m00), entry_as<T>(m01), entry_as<T>(m10), entry_as<T>(m11)};
    // Whole blocks are handed over in multiples of `unit`, so that they fill whole registers.
    const std::size_t unit = std::max<std::size_t>(1, wide->complexes / (2 * half));
    std::vector<Amp>& amplitudes = amplitudes_of<T>(state);
    Amp* const amp = amplitudes.data();
    // Pairs numbered [from, to) one at a time; pair j starts at j with a zero bit inserted at t.
    auto one_by_one = [&](std::size_t from, std::size_t to) {
        for (std::size_t j = from; j < to; ++j) {
            Amp* p = amp + (((j >> target) << (target + 1)) | (j & (half - 1)));
            matrix(p, p + half);
        }
    };
    // Pairs numbered [from, to) outside whole blocks. Once the pair distance spans a register, the
    // pairs of one block are consecutive amplitudes and their partners, which go through the wide
    // loop in whole registers; this is what keeps the two halves of a loop on the top qubit wide.
    auto partial = [&](std::size_t from, std::size_t to) {
        if (half < wide->complexes) return one_by_one(from, to);
        while (from < to) {
            const std::size_t block_end = std::min(to, ((from >> target) + 1) << target);
            const std::size_t whole = (block_end - from) / wide->complexes * wide->complexes;
            wide->single_run(amp + (((from >> target) << (target + 1)) | (from & (half - 1))), whole, half,
                             m);
            one_by_one(from + whole, block_end);
            from = block_end;
        }
    };
    loops.run(amplitudes.size(), [&](std::size_t begin, std::size_t end) {
        const std::size_t first = begin >> 1;  // this range's share of the pairs
        const std::size_t stop = end >> 1;
        const std::size_t first_block = (first + half - 1) >> target;
        const std::size_t stop_block = stop >> target;
        if (stop_block < first_block + unit) return partial(first, stop);
        const std::size_t blocks = (stop_block - first_block) / unit * unit;
        partial(first, first_block << target);
        wide->single_blocks(amp + (first_block << (target + 1)), blocks, half, m);
        partial((first_block + blocks) << target, stop);
    });
}

}  // namespace

void apply_single(State& state, std::size_t target, Amplitude m00, Amplitude m01, Amplitude m10,
                  Amplitude m11, LoopPolicy loops) {
    by_precision(state, [&]<class T>() { single_as<T>(state, target, m00, m01, m10, m11, loops); });
}

namespace {

// The bit test of a kernel with a control set: the controls set, and the kernel's own positions
// (`others`, at most three in all with the controls) holding `others_fixed`.
BitPattern controlled_pattern(const ControlSet& controls, std::initializer_list<std::size_t> others,
                              std::size_t others_fixed) {
    std::size_t positions[3] = {};
    std::size_t count = 0;
    std::size_t fixed = others_fixed;
    for (std::size_t i = 0; i < controls.count; ++i) {
        positions[count++] = controls.bits[i];
        fixed |= bit(controls.bits[i]);
    }
    for (std::size_t p : others) positions[count++] = p;
    return make_pattern(positions, count, fixed);
}

ControlSet one_control(std::size_t control) { return {{control, 0}, 1}; }

}  // namespace

// In single precision, runs of consecutive pairs (neither qubit is 0) that fill registers, with the
// partners a register or more away, go through the wide loop of apply_single: the pairs one at a
// time are compute-bound on float amplitudes. The wide loop computes the portable loop's bits.
void apply_controlled_single(State& state, const ControlSet& controls, std::size_t target, Amplitude m00,
                             Amplitude m01, Amplitude m10, Amplitude m11, LoopPolicy loops) {
    const BitPattern pattern = controlled_pattern(controls, {target}, 0);
    const std::size_t half = bit(target);
    const WideLoopsOf<float>* wide = wide_loops_of<float>();
    if (state.precision == Precision::Single && wide != nullptr && pattern.stride == 1 &&
        pattern.run >= wide->complexes && half >= wide->complexes) {
        using Amp = std::complex<float>;
        const Amp m[4] = {entry_as<float>(m00), entry_as<float>(m01), entry_as<float>(m10), entry_as<float>(m11)};
        const PairMatrix<float> matrix(m00, m01, m10, m11);
        Amp* const amp = state.single_amplitudes.data();
        loops.run(state.single_amplitudes.size(), [&](std::size_t begin, std::size_t end) {
            for_each_share_run(begin, end, pattern, [&](std::size_t first, std::size_t length) {
                const std::size_t whole = length / wide->complexes * wide->complexes;
                wide->single_run(amp + first, whole, half, m);
                for (Amp* p = amp + first + whole; p != amp + first + length; ++p) matrix(p, p + half);
            });
        });
        return;
    }
    by_precision(state, [&]<class T>() {
        for_each_pair<T>(loops, state, pattern, static_cast<std::ptrdiff_t>(half), PairMatrix<T>(m00, m01, m10, m11));
    });
}

void apply_controlled_single(State& state, std::size_t control, std::size_t target, Amplitude m00,
                             Amplitude m01, Amplitude m10, Amplitude m11, LoopPolicy loops) {
    apply_controlled_single(state, one_control(control), target, m00, m01, m10, m11, loops);
}

void apply_controlled_x(State& state, const ControlSet& controls, std::size_t target, LoopPolicy loops) {
    by_precision(state, [&]<class T>() {
        for_each_pair<T>(loops, state, controlled_pattern(controls, {target}, 0),
                         static_cast<std::ptrdiff_t>(bit(target)), exchange);
    });
}

void apply_cx(State& state, std::size_t control, std::size_t target, LoopPolicy loops) {
    apply_controlled_x(state, one_control(control), target, loops);
}

// (-i)*a1 and i*a0 are exact component moves and sign flips.
void apply_controlled_y(State& state, const ControlSet& controls, std::size_t target, LoopPolicy loops) {
    by_precision(state, [&]<class T>() {
        for_each_pair<T>(loops, state, controlled_pattern(controls, {target}, 0),
                         static_cast<std::ptrdiff_t>(bit(target)), [](std::complex<T>* p0, std::complex<T>* p1) {
                             const std::complex<T> a0 = *p0;
                             const std::complex<T> a1 = *p1;
                             *p0 = {a1.imag(), -a1.real()};
                             *p1 = {-a0.imag(), a0.real()};
                         });
    });
}

void apply_cy(State& state, std::size_t control, std::size_t target, LoopPolicy loops) {
    apply_controlled_y(state, one_control(control), target, loops);
}

// (a1 + a0)*r and (a0 - a1)*r, each component times the real r.
// In single precision r is inv_sqrt2 rounded to float.
void apply_controlled_h(State& state, const ControlSet& controls, std::size_t target, LoopPolicy loops) {
    by_precision(state, [&]<class T>() {
        constexpr T r = static_cast<T>(inv_sqrt2);
        for_each_pair<T>(loops, state, controlled_pattern(controls, {target}, 0),
                         static_cast<std::ptrdiff_t>(bit(target)), [](std::complex<T>* p0, std::complex<T>* p1) {
                             const std::complex<T> a0 = *p0;
                             const std::complex<T> a1 = *p1;
                             *p0 = {(a1.real() + a0.real()) * r, (a1.imag() + a0.imag()) * r};
                             *p1 = {(a0.real() - a1.real()) * r, (a0.imag() - a1.imag()) * r};
                         });
    });
}

void apply_ch(State& state, std::size_t control, std::size_t target, LoopPolicy loops) {
    apply_controlled_h(state, one_control(control), target, loops);
}

void apply_swap(State& state, std::size_t a, std::size_t b, LoopPolicy loops) {
    apply_controlled_swap(state, ControlSet{}, a, b, loops);
}

void apply_ccx(State& state, std::size_t control1, std::size_t control2, std::size_t target,
               LoopPolicy loops) {
    apply_controlled_x(state, ControlSet{{control1, control2}, 2}, target, loops);
}

void apply_controlled_swap(State& state, const ControlSet& controls, std::size_t a, std::size_t b,
                           LoopPolicy loops) {
    const auto partner = static_cast<std::ptrdiff_t>(bit(b)) - static_cast<std::ptrdiff_t>(bit(a));
    by_precision(state, [&]<class T>() {
        for_each_pair<T>(loops, state, controlled_pattern(controls, {a, b}, bit(a)), partner, exchange);
    });
}

void apply_cswap(State& state, std::size_t control, std::size_t a, std::size_t b, LoopPolicy loops) {
    apply_controlled_swap(state, one_control(control), a, b, loops);
}

void apply_phase_where_set(State& state, const ControlSet& bits, Amplitude phase, LoopPolicy loops) {
    by_precision(state, [&]<class T>() {
        const FactorOf<T> p = factor_as<T>(phase);
        for_each_pair<T>(loops, state, controlled_pattern(bits, {}, 0), 0,
                         [p](std::complex<T>* k, std::complex<T>*) { store(k, mul(p, load(k))); });
    });
}

void apply_cphase(State& state, std::size_t a, std::size_t b, Amplitude phase, LoopPolicy loops) {
    apply_phase_where_set(state, ControlSet{{a, b}, 2}, phase, loops);
}

}  // namespace vorn::internal
