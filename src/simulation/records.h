#pragma once

#include <stdexcept>

#include "simulation/messages.h"
#include "vorn/simulation.h"

namespace vorn::internal {

// Every pair must name a bit of the register; sampling writes register[clbit] unchecked.
inline void require_clbits_in_register(const MeasurementList& measurements) {
    for (const auto& [qubit, clbit] : measurements.pairs) {
        if (clbit >= measurements.n_clbits) {
            throw std::invalid_argument(clbit_outside_register_message(clbit, measurements.n_clbits));
        }
    }
}

}  // namespace vorn::internal
