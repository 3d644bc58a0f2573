#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "simulation/messages.h"

namespace vorn::internal {

// A zeroed table of `shots` rows of `width` bytes, refused with std::length_error when its size
// cannot even be counted in a std::size_t.
inline std::vector<std::uint8_t> shot_table(std::size_t shots, std::size_t width) {
    if (width != 0 && shots > std::numeric_limits<std::size_t>::max() / width)
        throw std::length_error(shot_table_size_message(shots, width));
    return std::vector<std::uint8_t>(shots * width, 0);
}

}  // namespace vorn::internal
