#pragma once

#include <cstddef>
#include <vector>

#include "vorn/statevector.h"

namespace vorn::internal {

// The running sums of |amplitude|^2 in index order, formed exactly as measure() forms them while it
// walks, so that a binary search for a draw r lands on the index the walk would return: the first
// index whose running sum exceeds r, or the last index when none does (a norm that rounding left
// short of r). The sums never decrease until the first NaN, which no comparison passes; only the
// sums before it are searched.
//
// A guide narrows each search: with m a power of two, guide[b] is the first index whose sum exceeds
// b/m (all exact in binary). A draw r in [b/m, (b+1)/m) has its index in [guide[b], guide[b+1]]:
// every sum before guide[b] is at most b/m <= r, and the sum at guide[b+1] exceeds (b+1)/m > r. So
// the binary search runs over one bucket of about eight sums instead of the whole table.
class BornTable {
public:
    explicit BornTable(const State& state);

    // The index measure() returns for the same draw r.
    std::size_t find(double r) const;
    // find() for n draws at once, out[j] for r[j]: the memory each search reads is fetched for the
    // whole batch first, so the searches do not wait on one cache miss after another.
    void find_many(const double* r, std::size_t* out, std::size_t n) const;

    // Whether the memory the operating system reports available holds the table of a state of
    // `amplitudes` amplitudes (9 bytes each: the sums and the guide); tables under 16 MiB are not
    // asked about.
    static bool fits_in_memory(std::size_t amplitudes);

private:
    // The index for draw r, searching only [low, high) = [guide[b], guide[b + 1]) of its bucket b.
    std::size_t search(double r, std::size_t low, std::size_t high) const;

    // One guide entry per eight sums (at least one), a power of two.
    static std::size_t bucket_count(std::size_t amplitudes);

    std::vector<double> sums_;
    std::size_t searchable_ = 0;
    std::vector<std::size_t> guide_;  // bucket_count + 1 entries
    double scale_ = 1.0;              // the bucket count, as a double
};

}  // namespace vorn::internal
