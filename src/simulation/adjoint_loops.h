#pragma once

#include <cstddef>
#include <vector>

#include "simulation/adjoint_steps.h"

// The loops that undo a segment's steps on one chunk held in cache (see adjoint_steps.h), in one
// copy per instruction set: the widest the processor runs (AVX-512, AVX2, else the portable one).
namespace vorn::internal {

// Undoes steps[order[i]] for each i in turn on the chunk's 2^c amplitudes of psi (p) and lambda (l),
// positions[i] holding that step's qubits as chunk positions, and adds the chunk's share of its
// read s into sums[read_at[i] + s].
using ChunkSteps = void (*)(Amplitude* p, Amplitude* l, std::size_t size, const BackStep* steps,
                            const std::vector<std::size_t>& order,
                            const std::vector<std::vector<std::size_t>>& positions,
                            const std::vector<std::size_t>& read_at, double* sums);
ChunkSteps chunk_steps_loop();
// Caps the register width chunk_steps_loop may pick, in bytes (64, 32; 16 is the portable copy), so
// that a test runs every copy on one processor; ~0 (the default) lifts the cap.
void limit_adjoint_loops(std::size_t bytes);

}  // namespace vorn::internal
