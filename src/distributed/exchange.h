#pragma once

#include <cstddef>
#include <vector>

#include "distributed/layout.h"
#include "statevector/kernels.h"
#include "vorn/distributed.h"

// Moving index bits between the local slice and the process number. A swap of a global bit with a
// local one sends the half of the slice whose local bit differs from this process's global bit to
// the partner process, and takes the partner's matching half into the same places, in messages of
// at most max_message_bytes. The amplitudes are only moved, never combined, so a swap changes no
// bit of any of them.
namespace vorn::internal {

// Two buffers of one message each, made once per run; what the memory check counts beside the slice.
class ExchangeBuffers {
public:
    explicit ExchangeBuffers(std::size_t local_bits);
    static std::size_t amplitudes_for(std::size_t local_bits);

    std::vector<Amplitude> send;
    std::vector<Amplitude> receive;
};

// Applies the swap to the slice (see BitSwap) and counts the exchange in `stats`.
void swap_index_bits(State& slice, const BitSwap& swap, std::size_t local_bits, Communicator& comm,
                     ExchangeBuffers& buffers, ExchangeStats& stats);

}  // namespace vorn::internal
