/*
 * Builds the text of every error the distributed run reports from the figures its caller passes
 * in. Each function only formats and returns a string; none checks or throws anything itself.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The distributed run's messages, each built in one place.
namespace vorn::internal {

inline std::string process_count_message(int processes, std::size_t n_qubits) {
    // The largest count printed is 2 to the power n_qubits - 1, and with no qubits the shift is by
    // 0, so the bound reads 1. For example, 3 qubits print "at most 4 processes".
    return "vorn: a state of " + std::to_string(n_qubits) + " qubits splits over a power of two of at most " +
           std::to_string(std::uint64_t{1} << (n_qubits == 0 ? 0 : n_qubits - 1)) + " processes, not over " +
           std::to_string(processes);
}

inline std::string pass_too_wide_message(std::size_t qubits, std::size_t free_bits) {
    // plan_swaps gives this when no unpinned local bit can be freed for a global qubit a pass
    // needs. `qubits` is the pass's need count and `free_bits` is local - pinned.
    return "vorn: a pass on " + std::to_string(qubits) + " qubits does not fit the " + std::to_string(free_bits) +
           " local index bits that may move";
}

// Given on every process when any lacks the room: each names its own figures.
inline std::string slice_memory_message(std::size_t n_qubits, int processes, std::uint64_t needed,
                                        std::uint64_t available, int rank) {
    return "vorn: a state of " + std::to_string(n_qubits) + " qubits split over " + std::to_string(processes) +
           " processes needs " + std::to_string(needed) +
           " bytes per process (its slice and two exchange buffers), more than some process has available "
           "(process " + std::to_string(rank) + " has " + std::to_string(available) + " bytes)";
}

// The same when the slice and the buffers fit but the readout's sums (a double per local amplitude)
// do not.
inline std::string readout_memory_message(std::size_t n_qubits, int processes, std::uint64_t needed,
                                          std::uint64_t available, int rank) {
    return "vorn: a state of " + std::to_string(n_qubits) + " qubits split over " + std::to_string(processes) +
           " processes needs " + std::to_string(needed) +
           " bytes per process (its slice, two exchange buffers and the sums that shots and expectation values "
           "read it through, a double per amplitude), more than some process has available (process " +
           std::to_string(rank) + " has " + std::to_string(available) + " bytes)";
}

// The figures are those of the copy of one slice that a probe capture takes, without the exchange
// buffers the other memory messages count.
inline std::string capture_memory_message(std::size_t n_qubits, int processes, std::uint64_t needed,
                                          std::uint64_t available, int rank) {
    return "vorn: capturing a probe of a state of " + std::to_string(n_qubits) + " qubits split over " +
           std::to_string(processes) + " processes needs " + std::to_string(needed) +
           " bytes per process for the copy of its slice, more than some process has available (process " +
           std::to_string(rank) + " has " + std::to_string(available) + " bytes)";
}

// Names only the root and the qubit count, with no byte figures.
inline std::string gather_memory_message(std::size_t n_qubits, int root) {
    return "vorn: process " + std::to_string(root) + " has no room for the whole state of " +
           std::to_string(n_qubits) + " qubits";
}

// The root is printed as given, so a negative or too-large number reads as it was passed.
inline std::string root_message(int root, int processes) {
    return "vorn: root " + std::to_string(root) + " is not a process of the " + std::to_string(processes);
}

}  // namespace vorn::internal
