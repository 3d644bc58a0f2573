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
class BornTable {
public:
    explicit BornTable(const State& state);

    // The index measure() returns for the same draw r.
    std::size_t find(double r) const;

    // Whether the memory the operating system reports available holds the table of a state of
    // `amplitudes` amplitudes (8 bytes each); tables under 16 MiB are not asked about.
    static bool fits_in_memory(std::size_t amplitudes);

private:
    std::vector<double> sums_;
    std::size_t searchable_ = 0;
};

}  // namespace vorn::internal
