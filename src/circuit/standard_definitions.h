#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Standard-dialect definition bodies made by a rule rather than written out, for the gates with
// many controls, whose bodies run to dozens of statements.
namespace vorn::internal {

// x (pi_over = 1) or sx (pi_over = 2) on qubit k - 1 under the k - 1 qubits before it, as qelib1.inc
// gates: h, a phase pi / pi_over on the all-ones state, h.
std::vector<std::string> controlled_by_phase(std::size_t k, std::size_t pi_over);

template <std::size_t K, std::size_t PiOver>
std::vector<std::string> controlled_by_phase() {
    return controlled_by_phase(K, PiOver);
}

}  // namespace vorn::internal
