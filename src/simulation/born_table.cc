#include "simulation/born_table.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "simulation/messages.h"

namespace vorn::internal {

// One pass in ascending index order with the same sum expression as measure(); the order and the
// expression are what make a search agree with the walk to the last bit.
BornTable::BornTable(const State& state) : sums_(state.amplitudes.size()) {
    const std::size_t count = sums_.size();
    if (count == 0) throw std::invalid_argument(empty_state_message);
    const std::complex<double>* amps = state.amplitudes.data();
    double sum = 0.0;
    searchable_ = count;
    for (std::size_t i = 0; i < count; ++i) {
        sum += amps[i].real() * amps[i].real() + amps[i].imag() * amps[i].imag();
        sums_[i] = sum;
        if (searchable_ == count && std::isnan(sum)) searchable_ = i;
    }
}

bool BornTable::fits_in_memory(std::size_t amplitudes) {
    const std::uint64_t bytes = std::uint64_t{amplitudes} * sizeof(double);
    if (bytes < (std::uint64_t{16} << 20)) return true;
    const std::optional<std::uint64_t> available = available_memory_bytes();
    return !available || bytes <= *available;
}

std::size_t BornTable::find(double r) const {
    const auto end = sums_.begin() + static_cast<std::ptrdiff_t>(searchable_);
    const auto found = std::upper_bound(sums_.begin(), end, r);
    return found == end ? sums_.size() - 1 : static_cast<std::size_t>(found - sums_.begin());
}

}  // namespace vorn::internal
