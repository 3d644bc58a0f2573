#pragma once

#include <complex>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// One amplitude held in a register, and a matrix entry prepared for multiplying it. The product is
// the textbook one, (mr*xr - mi*xi, mr*xi + mi*xr), with the same two roundings per component and
// no fused multiply-add: the real part is formed as mr*xr + (-mi)*xi, which is bit for bit
// mr*xr - mi*xi because IEEE subtraction is addition of the negation and (-a)*b == -(a*b) exactly.
// Unlike std::complex's operator*, there is no NaN/infinity recovery path, so finite inputs give
// the same bits without its branch.
namespace vorn::internal {

#if defined(__SSE2__)

struct Lane {
    __m128d v;
};

struct Factor {
    __m128d re;  // (mr, mr)
    __m128d im;  // (-mi, mi)
};

inline Factor factor(std::complex<double> m) {
    return {_mm_set1_pd(m.real()), _mm_set_pd(m.imag(), -m.imag())};
}

inline Lane load(const std::complex<double>* p) { return {_mm_loadu_pd(reinterpret_cast<const double*>(p))}; }

inline void store(std::complex<double>* p, Lane x) { _mm_storeu_pd(reinterpret_cast<double*>(p), x.v); }

inline Lane zero_lane() { return {_mm_setzero_pd()}; }

// (xi, xr): lets a loop that multiplies one amplitude by many entries swap it once.
inline Lane swap_parts(Lane x) { return {_mm_shuffle_pd(x.v, x.v, 1)}; }

inline Lane mul(Factor m, Lane x, Lane x_swapped) {
    return {_mm_add_pd(_mm_mul_pd(m.re, x.v), _mm_mul_pd(m.im, x_swapped.v))};
}

inline Lane mul(Factor m, Lane x) { return mul(m, x, swap_parts(x)); }

inline Lane add(Lane a, Lane b) { return {_mm_add_pd(a.v, b.v)}; }

#else

struct Lane {
    double re;
    double im;
};

struct Factor {
    double re;
    double im;
};

inline Factor factor(std::complex<double> m) { return {m.real(), m.imag()}; }

inline Lane load(const std::complex<double>* p) { return {p->real(), p->imag()}; }

inline void store(std::complex<double>* p, Lane x) { *p = {x.re, x.im}; }

inline Lane zero_lane() { return {0.0, 0.0}; }

inline Lane swap_parts(Lane x) { return {x.im, x.re}; }

inline Lane mul(Factor m, Lane x) { return {m.re * x.re - m.im * x.im, m.re * x.im + m.im * x.re}; }

inline Lane mul(Factor m, Lane x, Lane) { return mul(m, x); }

inline Lane add(Lane a, Lane b) { return {a.re + b.re, a.im + b.im}; }

#endif

// The single-precision lane: the same textbook product on two floats. A loop over one amplitude at
// a time is memory-bound in either precision, so the portable form serves every processor; the
// wide loops (wide_loops.inc) vectorise the busy paths.
struct SingleLane {
    float re;
    float im;
};

struct SingleFactor {
    float re;
    float im;
};

inline SingleLane load(const std::complex<float>* p) { return {p->real(), p->imag()}; }

inline void store(std::complex<float>* p, SingleLane x) { *p = {x.re, x.im}; }

inline SingleLane swap_parts(SingleLane x) { return {x.im, x.re}; }

inline SingleLane mul(SingleFactor m, SingleLane x) {
    return {m.re * x.re - m.im * x.im, m.re * x.im + m.im * x.re};
}

inline SingleLane mul(SingleFactor m, SingleLane x, SingleLane) { return mul(m, x); }

inline SingleLane add(SingleLane a, SingleLane b) { return {a.re + b.re, a.im + b.im}; }

// The lane and factor of element type T, for the kernels written once for both precisions.
template <class T>
using LaneOf = std::conditional_t<std::is_same_v<T, float>, SingleLane, Lane>;
template <class T>
using FactorOf = std::conditional_t<std::is_same_v<T, float>, SingleFactor, Factor>;

// A matrix entry given in double, prepared for element type T (rounded once to float for float).
template <class T>
inline FactorOf<T> factor_as(std::complex<double> m) {
    if constexpr (std::is_same_v<T, float>) {
        return {static_cast<float>(m.real()), static_cast<float>(m.imag())};
    } else {
        return factor(m);
    }
}

template <class T>
inline LaneOf<T> zero_lane_as() {
    if constexpr (std::is_same_v<T, float>) {
        return {0.0f, 0.0f};
    } else {
        return zero_lane();
    }
}

}  // namespace vorn::internal
