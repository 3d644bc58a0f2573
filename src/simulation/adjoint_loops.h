#pragma once

#include <cstddef>
#include <vector>

#include "simulation/adjoint_steps.h"

// The loops that undo a segment's steps on one chunk held in cache (see adjoint_steps.h), in one
// copy per instruction set: the widest the processor runs (AVX-512, AVX2, else the portable one).
namespace vorn::internal {

// Undoes steps [0, count) on the chunk's 2^c amplitudes of psi (p) and lambda (l), positions[s]
// holding step s's qubits as chunk positions, and adds the chunk's share of read r of the segment
// (numbered from first_read) into sums[r - first_read].
using ChunkSteps = void (*)(Amplitude* p, Amplitude* l, std::size_t size, const BackStep* steps, std::size_t count,
                            const std::vector<std::vector<std::size_t>>& positions, std::size_t first_read,
                            double* sums);
ChunkSteps chunk_steps_loop();

}  // namespace vorn::internal
