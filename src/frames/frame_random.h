#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

// The random bits of one batch of frames. A batch draws far more bits than a shot-by-shot method
// (a fair coin per shot on every live Z bit), so it runs on a generator of 64 bits a step,
// xoshiro256**, seeded from one 32-bit output of the caller's engine through splitmix64: a batch's
// shots depend on that seed alone. Everything here is scalar and exact, so every instruction-set
// path of the batch runner draws the same bits.
namespace vorn::internal {

class FrameRandom {
public:
    explicit FrameRandom(std::uint32_t seed) {
        std::uint64_t x = seed;
        for (std::uint64_t& word : s_) {
            x += 0x9e3779b97f4a7c15u;
            std::uint64_t z = x;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
            word = z ^ (z >> 31);
        }
    }

    std::uint64_t next() {
        const std::uint64_t result = std::rotl(s_[1] * 5, 7) * 9;
        const std::uint64_t t = s_[1] << 17;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = std::rotl(s_[3], 45);
        return result;
    }

    // Uniform in [0, 1), 53 bits.
    double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }

private:
    std::uint64_t s_[4];
};

// Calls hit(i) for the positions i in [0, n) that a sequence of independent trials of probability
// p marks, in ascending order. The gaps between hits are geometric, so the work follows the hits,
// not n: one logarithm per hit and one to leave the range.
template <class Hit>
void for_each_hit(FrameRandom& random, double p, std::uint64_t n, Hit hit) {
    if (!(p > 0.0)) return;
    if (p >= 1.0) {
        for (std::uint64_t i = 0; i < n; ++i) hit(i);
        return;
    }
    const double log_miss = std::log1p(-p);
    std::uint64_t i = 0;
    for (;;) {
        // 1 - unit() lies in (0, 1]: its logarithm is finite.
        const double gap = std::floor(std::log(1.0 - random.unit()) / log_miss);
        if (!(gap < static_cast<double>(n - i))) return;
        i += static_cast<std::uint64_t>(gap);
        hit(i);
        if (++i >= n) return;
    }
}

}  // namespace vorn::internal
