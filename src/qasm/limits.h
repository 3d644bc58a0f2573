#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "vorn/circuit.h"

// How much a text may ask of either dialect's reader. A short text could otherwise demand more
// qubits, records or nesting than memory or the stack holds.
namespace vorn::internal {

// A circuit object is not a state: it can be read with far more qubits than any simulation holds.
// The bound only keeps a short text such as "qreg q[100000000000];" from demanding terabytes.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
inline constexpr std::size_t max_qubits = std::size_t{1} << 12;
#else
inline constexpr std::size_t max_qubits = std::size_t{1} << 24;
#endif

// Gate calls build a nested block per call and nothing stops a text from asking for more than can
// be built: a definition may call itself, and a short chain of definitions that each call the next
// twice expands exponentially. One Expansion follows a whole reading: the names being expanded
// (outermost first) and the work done so far, each instantiation costing one plus its width plus
// its body statements.
struct Expansion {
    std::vector<std::string> active;
    std::size_t cost = 0;
};

// Nested calls build nested blocks, so the readers go exactly as deep as a circuit may nest.
inline constexpr std::size_t max_gate_depth = max_nesting_depth;
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
inline constexpr std::size_t max_expansion_cost = std::size_t{1} << 16;
#else
inline constexpr std::size_t max_expansion_cost = std::size_t{1} << 22;
#endif

// Whole-register arguments cost what they stand for, counted before anything is listed: a barrier
// over a register costs one per qubit of it, and a call broadcast over registers (standard dialect)
// its applications times its qubits, where a statement that names single qubits costs one per
// record. Otherwise a short text that repeats "barrier q;" over a register of millions of qubits
// would be read for minutes into gigabytes. `what` names the source as the dialect's other
// messages do ("text", "file").
inline std::string wide_barrier_message(std::size_t qubits, const char* what) {
    return "barrier over " + std::to_string(qubits) + " qubits expands the " + what + " beyond " +
           std::to_string(max_expansion_cost) + " instructions";
}

inline std::string wide_broadcast_message(const std::string& name, std::size_t applications,
                                          std::size_t width) {
    return name + " broadcast to " + std::to_string(applications) + " applications of " +
           std::to_string(width) + " qubits expands the file beyond " + std::to_string(max_expansion_cost) +
           " instructions";
}

}  // namespace vorn::internal
