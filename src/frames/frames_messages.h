#pragma once

#include <cstddef>
#include <string>

#include "simulation/messages.h"

// The Pauli-frame back end's own error texts, each built in one place (the method row's refusals
// are in simulation/messages.h). They name the shot-by-shot tableau, which runs what frames
// cannot: the Python binding respells "Method::Stabilizer" as "method='stabilizer'".
namespace vorn::internal {

inline constexpr const char* frames_condition_message =
    "frames backend: a conditioned operation other than Pauli gates makes each shot a different "
    "Clifford circuit; use Method::Stabilizer, which simulates every shot on its own";

inline std::string frames_channel_width_message(std::size_t width) {
    return "frames backend: Pauli channels act on at most 2 qubits, got one on " + std::to_string(width) +
           "; use Method::Stabilizer";
}

}  // namespace vorn::internal
