/*
 * Builds the running sums of |amplitude|^2 and a guide of bucket starts, so that a draw maps to
 * its bucket and then to a short binary search. searchable_ marks the first NaN sum (or the end),
 * and neither the guide nor a search goes past it.
 */
#include "simulation/born_table.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "simulation/messages.h"
#include "statevector/kernels.h"

namespace vorn::internal {

// One pass in ascending index order with the same sum expression as measure(); the order and the
// expression are what make a search agree with the walk to the last bit.
BornTable::BornTable(const State& state) : sums_(state.size()) {
    const std::size_t count = sums_.size();
    // An empty state has no index to return.
    if (count == 0) throw std::invalid_argument(empty_state_message);
    // count stands for "no NaN seen yet".
    searchable_ = count;
    by_precision(state, [&]<class T>() {
        const std::complex<T>* amps = amplitudes_of<T>(state).data();
        double sum = 0.0;
        for (std::size_t i = 0; i < count; ++i) {
            const double re = amps[i].real(), im = amps[i].imag();
            sum += re * re + im * im;
            sums_[i] = sum;
            // Only the first NaN is kept, because every later sum is NaN too.
            if (searchable_ == count && std::isnan(sum)) searchable_ = i;
        }
    });
    const std::size_t buckets = bucket_count(count);
    scale_ = static_cast<double>(buckets);
    guide_.resize(buckets + 1);
    std::size_t first = 0;
    // E.g. 64 amplitudes: 8 buckets, and guide[b] is the first searchable index whose sum exceeds
    // b/8; guide[8] looks past 1.0, usually reaching searchable_.
    for (std::size_t b = 0; b <= buckets; ++b) {
        const double start = static_cast<double>(b) / scale_;  // exact: a power of two divides
        while (first < searchable_ && !(sums_[first] > start)) ++first;
        guide_[b] = first;
    }
}

std::size_t BornTable::bucket_count(std::size_t amplitudes) {
    // E.g. 100 amplitudes: 12, floored to 8; under 16 amplitudes: 1.
    return std::bit_floor(std::max<std::size_t>(amplitudes / 8, 1));
}

bool BornTable::fits_in_memory(std::size_t amplitudes) {
    const std::uint64_t bytes = std::uint64_t{amplitudes} * sizeof(double) +
                                (std::uint64_t{bucket_count(amplitudes)} + 1) * sizeof(std::size_t);
    if (bytes < (std::uint64_t{16} << 20)) return true;
    const std::optional<std::uint64_t> available = available_memory_bytes();
    // When the available memory cannot be read, the table is taken to fit.
    return !available || bytes <= *available;
}

// r < 1, so the bucket r * scale_ (exact: a power of two) is below the bucket count.
std::size_t BornTable::find(double r) const {
    // r lies in [0, 1), so the bucket is below the bucket count.
    const auto bucket = static_cast<std::size_t>(r * scale_);
    return search(r, guide_[bucket], guide_[bucket + 1]);
}

void BornTable::find_many(const double* r, std::size_t* out, std::size_t n) const {
    for (std::size_t j = 0; j < n; ++j) {
        // First pass: every bucket, with its guide entries prefetched.
        out[j] = static_cast<std::size_t>(r[j] * scale_);
        __builtin_prefetch(&guide_[out[j]]);
    }
    // Second pass: the start of each bucket's sums.
    for (std::size_t j = 0; j < n; ++j) __builtin_prefetch(&sums_[guide_[out[j]]]);
    for (std::size_t j = 0; j < n; ++j) out[j] = search(r[j], guide_[out[j]], guide_[out[j] + 1]);
}

std::size_t BornTable::search(double r, std::size_t low, std::size_t high) const {
    const auto begin = sums_.begin();
    // The first sum greater than r, as the walk stops.
    const auto found = std::upper_bound(begin + static_cast<std::ptrdiff_t>(low),
                                        begin + static_cast<std::ptrdiff_t>(high), r);
    const auto index = static_cast<std::size_t>(found - begin);
    if (index < high) return index;
    // When no sum in the bucket exceeds r and high < searchable_, the sum at high exceeds (b+1)/m
    // > r, so high is the answer; at searchable_, no searchable sum exceeds r, so the last index
    // is returned.
    return high < searchable_ ? high : sums_.size() - 1;
}

}  // namespace vorn::internal
