/*
 * Default Simulation behaviour that a back end may override: the classical-bit count comes from
 * one shot drawn on a fresh scratch engine, and sample_many builds a zeroed shots-by-width byte
 * table from repeated sample() calls. sample_keys and sample_packed reshape that table into 64-bit
 * keys or bit-packed rows.
 */
#include "vorn/simulation.h"

#include <algorithm>
#include <stdexcept>

#include "simulation/messages.h"
#include "simulation/shots.h"

namespace vorn {

Simulation::~Simulation() = default;

std::size_t Simulation::n_clbits() const {
    // A local engine draws this shot, so the caller's engine never advances just to learn the
    // width.
    std::mt19937 scratch;
    return sample(scratch).size();
}

std::vector<std::uint64_t> Simulation::sample_keys(std::mt19937& engine, std::size_t shots) const {
    const std::size_t width = n_clbits();
    if (width > 64) throw std::invalid_argument(internal::packed_width_message(width));
    const std::vector<std::uint8_t> table = sample_many(engine, shots);
    std::vector<std::uint64_t> keys(shots, 0);
    const std::uint8_t* row = table.data();
    for (std::size_t k = 0; k < shots; ++k, row += width) {
        std::uint64_t key = 0;
        // Bit b of the row lands at bit b of the key: row {1,0,1} gives 5.
        for (std::size_t b = 0; b < width; ++b) key |= std::uint64_t{row[b]} << b;
        keys[k] = key;
    }
    return keys;
}

std::vector<std::uint8_t> Simulation::sample_packed(std::mt19937& engine, std::size_t shots) const {
    const std::size_t width = n_clbits();
    // Rows round up to whole bytes: width 9 gives 2 bytes, and bit 8 goes to bit 0 of byte 1.
    const std::size_t row_bytes = (width + 7) / 8;
    const std::vector<std::uint8_t> table = sample_many(engine, shots);
    std::vector<std::uint8_t> packed = internal::shot_table(shots, row_bytes);
    for (std::size_t k = 0; k < shots; ++k)
        for (std::size_t b = 0; b < width; ++b)
            packed[k * row_bytes + b / 8] |= static_cast<std::uint8_t>(table[k * width + b] << (b % 8));
    return packed;
}

const State* Simulation::state() const { return nullptr; }

const DensityMatrix* Simulation::density_matrix() const { return nullptr; }

std::vector<std::uint8_t> Simulation::sample_many(std::mt19937& engine, std::size_t shots) const {
    const std::size_t width = n_clbits();
    std::vector<std::uint8_t> table = internal::shot_table(shots, width);
    for (std::size_t k = 0; k < shots; ++k) {
        const std::vector<int> bits = sample(engine);
        // A shot of another width is refused rather than copied past its row.
        if (bits.size() != width) throw std::logic_error(internal::shot_width_message(bits.size(), width));
        std::copy(bits.begin(), bits.end(), table.begin() + static_cast<std::ptrdiff_t>(k * width));
    }
    return table;
}

}  // namespace vorn
