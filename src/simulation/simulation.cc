#include "vorn/simulation.h"

#include <algorithm>
#include <stdexcept>

#include "simulation/messages.h"
#include "simulation/shots.h"

namespace vorn {

Simulation::~Simulation() = default;

std::size_t Simulation::n_clbits() const {
    std::mt19937 scratch;
    return sample(scratch).size();
}

const State* Simulation::state() const { return nullptr; }

const DensityMatrix* Simulation::density_matrix() const { return nullptr; }

std::vector<std::uint8_t> Simulation::sample_many(std::mt19937& engine, std::size_t shots) const {
    const std::size_t width = n_clbits();
    std::vector<std::uint8_t> table = internal::shot_table(shots, width);
    for (std::size_t k = 0; k < shots; ++k) {
        const std::vector<int> bits = sample(engine);
        if (bits.size() != width) throw std::logic_error(internal::shot_width_message(bits.size(), width));
        std::copy(bits.begin(), bits.end(), table.begin() + static_cast<std::ptrdiff_t>(k * width));
    }
    return table;
}

}  // namespace vorn
