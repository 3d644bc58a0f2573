#include "distributed/exchange.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace vorn::internal {
namespace {

// Copies the half of the slice whose bit `bit` equals `value`, numbered by the other bits, items
// [first, first + count), to or from `buffer`. The half is a sequence of runs of 2^bit adjacent
// amplitudes, so each copy is a few memcpy calls.
template <bool ToBuffer>
void copy_half(Amplitude* slice, std::size_t bit, std::size_t value, std::size_t first, std::size_t count,
               Amplitude* buffer) {
    const std::size_t run = std::size_t{1} << bit;
    for (std::size_t done = 0; done < count;) {
        const std::size_t c = first + done;
        const std::size_t index = ((c >> bit) << (bit + 1)) | (value << bit) | (c & (run - 1));
        const std::size_t length = std::min(count - done, run - (c & (run - 1)));
        if constexpr (ToBuffer) {
            std::memcpy(static_cast<void*>(buffer + done), slice + index, length * sizeof(Amplitude));
        } else {
            std::memcpy(static_cast<void*>(slice + index), buffer + done, length * sizeof(Amplitude));
        }
        done += length;
    }
}

}  // namespace

std::size_t ExchangeBuffers::amplitudes_for(std::size_t local_bits) {
    const std::size_t half = local_bits == 0 ? 0 : std::size_t{1} << (local_bits - 1);
    return std::min(half, max_message_bytes / sizeof(Amplitude));
}

ExchangeBuffers::ExchangeBuffers(std::size_t local_bits)
    : send(amplitudes_for(local_bits)), receive(amplitudes_for(local_bits)) {}

void swap_index_bits(State& slice, const BitSwap& swap, std::size_t local_bits, Communicator& comm,
                     ExchangeBuffers& buffers, ExchangeStats& stats) {
    if (swap.a < local_bits) {
        apply_swap(slice, swap.a, swap.b);
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    const std::size_t global = swap.a - local_bits;
    const int partner = comm.rank() ^ (1 << global);
    // The amplitudes whose local bit differs from this process's global bit belong to the partner.
    const std::size_t away = ((static_cast<std::size_t>(comm.rank()) >> global) & 1) ^ 1;
    const std::size_t half = std::size_t{1} << (local_bits - 1);
    const std::size_t chunk = buffers.send.size();
    Amplitude* const amp = slice.amplitudes.data();
    for (std::size_t first = 0; first < half; first += chunk) {
        const std::size_t count = std::min(chunk, half - first);
        copy_half<true>(amp, swap.b, away, first, count, buffers.send.data());
        comm.exchange(buffers.send.data(), buffers.receive.data(), count * sizeof(Amplitude), partner);
        copy_half<false>(amp, swap.b, away, first, count, buffers.receive.data());
    }
    stats.exchange_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++stats.exchanges;
    stats.bytes_per_process += half * sizeof(Amplitude);
}

}  // namespace vorn::internal
