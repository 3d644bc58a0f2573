#pragma once

#include <cstddef>
#include <functional>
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

// Two slots for each direction, made once per run: while one slot's message travels, the next
// chunk of the half is copied into the other. What the memory check counts beside the slice.
class ExchangeBuffers {
public:
    // Slots of `slot_bytes` each, a multiple of the amplitude size.
    explicit ExchangeBuffers(std::size_t slot_bytes);
    // The bytes of each direction's two slots together: half the slice, at most max_message_bytes.
    static std::size_t bytes_for(std::size_t local_bits, std::size_t amplitude_bytes);
    // The slot for a slice: half of bytes_for, a power of two of amplitudes.
    static std::size_t slot_bytes_for(std::size_t local_bits, std::size_t amplitude_bytes);

    std::size_t slot_bytes() const { return slot_bytes_; }
    unsigned char* send(std::size_t slot) { return send_.data() + slot * slot_bytes_; }
    unsigned char* receive(std::size_t slot) { return receive_.data() + slot * slot_bytes_; }

private:
    std::size_t slot_bytes_;
    std::vector<unsigned char> send_;
    std::vector<unsigned char> receive_;
};

// Applies the swap to the slice (see BitSwap) and counts the exchange in `stats`.
void swap_index_bits(State& slice, const BitSwap& swap, std::size_t local_bits, Communicator& comm,
                     ExchangeBuffers& buffers, ExchangeStats& stats);

// The swap, then a pass over the slice, with the pass run chunk by chunk as the chunks arrive where
// it can: when the pass's other local bits lie below a chunk's, each block of whole groups of the
// pass is put together from the half this process keeps and the chunk just received, the pass
// applied to it while the next chunk travels, and the block written back, so the slice is read and
// written once instead of twice. A block either spans the swapped bit (aligned amplitudes of the
// slice) or, where the swapped bit lies above the chunk's, holds two runs of the chunk's size that
// differ in it, the swapped qubit at the block's top bit. `pass_with_swapped_at(b)` gives the pass
// with the qubit that comes in at the swapped local bit placed at bit b (a ReadyPass's apply);
// `other_span` is local_span of the pass leaving out the swapped bit. A block is at most two chunks,
// within the room the memory check keeps for the readout's sums, which no run holds at the same
// time. Returns whether the pass went by chunks; if not, the swap and the pass were made one after
// the other.
using PassAt = std::function<std::function<void(State&)>(std::size_t)>;
bool swap_index_bits_then(State& slice, const BitSwap& swap, std::size_t local_bits, Communicator& comm,
                          ExchangeBuffers& buffers, ExchangeStats& stats, std::size_t other_span,
                          const PassAt& pass_with_swapped_at);

}  // namespace vorn::internal
