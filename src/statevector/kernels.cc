#include "statevector/kernels.h"

#include <algorithm>
#include <cstddef>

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

// op(p, p + partner) for every passing index p of the state.
template <class PairOp>
void for_each_pair(LoopPolicy loops, State& state, const BitPattern& pattern, std::ptrdiff_t partner,
                   PairOp op) {
    Amplitude* const amp = state.amplitudes.data();
    loops.run(state.amplitudes.size(), [&](std::size_t begin, std::size_t end) {
        for_each_share_run(begin, end, pattern, [&](std::size_t first, std::size_t length) {
            const std::size_t stride = pattern.stride;
            Amplitude* p = amp + first;
            if (stride == 1) {
                for (Amplitude* stop = p + length; p != stop; ++p) op(p, p + partner);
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
struct PairMatrix {
    Factor m00, m01, m10, m11;

    void operator()(Amplitude* p0, Amplitude* p1) const {
        const Lane a0 = load(p0);
        const Lane a1 = load(p1);
        store(p0, add(mul(m00, a0), mul(m01, a1)));
        store(p1, add(mul(m10, a0), mul(m11, a1)));
    }
};

void exchange(Amplitude* p0, Amplitude* p1) {
    const Lane a0 = load(p0);
    const Lane a1 = load(p1);
    store(p0, a1);
    store(p1, a0);
}

}  // namespace

// The busiest kernel of all. With wide registers, the whole blocks of 2^(t+1) amplitudes inside a
// range go through the wide loops in one call; only partial blocks at the range ends (and a
// remainder that does not fill a register) go one pair at a time.
void apply_single(State& state, std::size_t target, Amplitude m00, Amplitude m01, Amplitude m10,
                  Amplitude m11, LoopPolicy loops) {
    const PairMatrix matrix{factor(m00), factor(m01), factor(m10), factor(m11)};
    const BitPattern pattern = make_pattern({target}, 0);
    const std::size_t half = bit(target);
    const WideLoops* wide = wide_loops();
    if (wide == nullptr) {
        for_each_pair(loops, state, pattern, static_cast<std::ptrdiff_t>(half), matrix);
        return;
    }
    const Amplitude m[4] = {m00, m01, m10, m11};
    // Whole blocks are handed over in multiples of `unit`, so that they fill whole registers.
    const std::size_t unit = std::max<std::size_t>(1, wide->complexes / (2 * half));
    Amplitude* const amp = state.amplitudes.data();
    // Pairs numbered [from, to) one at a time; pair j starts at j with a zero bit inserted at t.
    auto one_by_one = [&](std::size_t from, std::size_t to) {
        for (std::size_t j = from; j < to; ++j) {
            Amplitude* p = amp + (((j >> target) << (target + 1)) | (j & (half - 1)));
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
    loops.run(state.amplitudes.size(), [&](std::size_t begin, std::size_t end) {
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

void apply_controlled_single(State& state, std::size_t control, std::size_t target, Amplitude m00,
                             Amplitude m01, Amplitude m10, Amplitude m11, LoopPolicy loops) {
    const PairMatrix matrix{factor(m00), factor(m01), factor(m10), factor(m11)};
    for_each_pair(loops, state, make_pattern({control, target}, bit(control)),
                  static_cast<std::ptrdiff_t>(bit(target)), matrix);
}

void apply_cx(State& state, std::size_t control, std::size_t target, LoopPolicy loops) {
    for_each_pair(loops, state, make_pattern({control, target}, bit(control)),
                  static_cast<std::ptrdiff_t>(bit(target)), exchange);
}

// (-i)*a1 and i*a0 are exact component moves and sign flips.
void apply_cy(State& state, std::size_t control, std::size_t target, LoopPolicy loops) {
    for_each_pair(loops, state, make_pattern({control, target}, bit(control)),
                  static_cast<std::ptrdiff_t>(bit(target)), [](Amplitude* p0, Amplitude* p1) {
                      const Amplitude a0 = *p0;
                      const Amplitude a1 = *p1;
                      *p0 = {a1.imag(), -a1.real()};
                      *p1 = {-a0.imag(), a0.real()};
                  });
}

// (a1 + a0)*r and (a0 - a1)*r, each component times the real r.
void apply_ch(State& state, std::size_t control, std::size_t target, LoopPolicy loops) {
    for_each_pair(loops, state, make_pattern({control, target}, bit(control)),
                  static_cast<std::ptrdiff_t>(bit(target)), [](Amplitude* p0, Amplitude* p1) {
                      const Amplitude a0 = *p0;
                      const Amplitude a1 = *p1;
                      *p0 = {(a1.real() + a0.real()) * inv_sqrt2, (a1.imag() + a0.imag()) * inv_sqrt2};
                      *p1 = {(a0.real() - a1.real()) * inv_sqrt2, (a0.imag() - a1.imag()) * inv_sqrt2};
                  });
}

void apply_swap(State& state, std::size_t a, std::size_t b, LoopPolicy loops) {
    const auto partner = static_cast<std::ptrdiff_t>(bit(b)) - static_cast<std::ptrdiff_t>(bit(a));
    for_each_pair(loops, state, make_pattern({a, b}, bit(a)), partner, exchange);
}

void apply_ccx(State& state, std::size_t control1, std::size_t control2, std::size_t target,
               LoopPolicy loops) {
    for_each_pair(loops, state, make_pattern({control1, control2, target}, bit(control1) | bit(control2)),
                  static_cast<std::ptrdiff_t>(bit(target)), exchange);
}

void apply_cswap(State& state, std::size_t control, std::size_t a, std::size_t b, LoopPolicy loops) {
    const auto partner = static_cast<std::ptrdiff_t>(bit(b)) - static_cast<std::ptrdiff_t>(bit(a));
    for_each_pair(loops, state, make_pattern({control, a, b}, bit(control) | bit(a)), partner, exchange);
}

void apply_cphase(State& state, std::size_t a, std::size_t b, Amplitude phase, LoopPolicy loops) {
    const Factor p = factor(phase);
    for_each_pair(loops, state, make_pattern({a, b}, bit(a) | bit(b)), 0,
                  [p](Amplitude* k, Amplitude*) { store(k, mul(p, load(k))); });
}

}  // namespace vorn::internal
