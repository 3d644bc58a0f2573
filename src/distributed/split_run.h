#pragma once

#include <cstddef>

#include "vorn/distributed.h"

// The split run with its exchanges set by hand: the tests cut them into many small chunks (a slice
// of a test's size otherwise goes in one or two), so that the passes that run chunk by chunk as the
// chunks arrive do so over many; the benchmark turns that off to measure what it gains.
namespace vorn::internal {

struct ExchangeSettings {
    std::size_t slot_bytes = 0;     // each slot's bytes, a multiple of the amplitude size (0: the slice's own)
    bool pass_by_chunks = true;     // the pass after a swap runs as the chunks arrive, where it can
};

DistributedState run_distributed_with(const Circuit& circuit, Communicator& comm, const RunOptions& options,
                                      const ExchangeSettings& settings);

}  // namespace vorn::internal
