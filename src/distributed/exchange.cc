#include "distributed/exchange.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace vorn::internal {
namespace {

// Copies the half of the slice whose bit `bit` equals `value`, numbered by the other bits, items
// [first, first + count), to or from `buffer`. The half is a sequence of runs of 2^bit adjacent
// amplitudes, so each copy is a few memcpy calls.
template <bool ToBuffer, class Amp>
void copy_half(Amp* slice, std::size_t bit, std::size_t value, std::size_t first, std::size_t count,
               unsigned char* buffer) {
    const std::size_t run = std::size_t{1} << bit;
    for (std::size_t done = 0; done < count;) {
        const std::size_t c = first + done;
        const std::size_t index = ((c >> bit) << (bit + 1)) | (value << bit) | (c & (run - 1));
        const std::size_t length = std::min(count - done, run - (c & (run - 1)));
        if constexpr (ToBuffer) {
            std::memcpy(buffer + done * sizeof(Amp), slice + index, length * sizeof(Amp));
        } else {
            std::memcpy(static_cast<void*>(slice + index), buffer + done * sizeof(Amp), length * sizeof(Amp));
        }
        done += length;
    }
}

// The half in chunks of one slot, two in flight: chunk k + 1 is copied out and started before
// chunk k is waited for, and chunk k is copied in while chunk k + 1 travels.
template <class T>
void exchange_half(State& slice, std::size_t bit, std::size_t away, std::size_t half, int partner,
                   Communicator& comm, ExchangeBuffers& buffers) {
    using Amp = std::complex<T>;
    Amp* const amp = amplitudes_of<T>(slice).data();
    const std::size_t chunk = buffers.slot_bytes() / sizeof(Amp);
    const std::size_t chunks = (half + chunk - 1) / chunk;
    auto count_of = [&](std::size_t k) { return std::min(chunk, half - k * chunk); };
    auto start = [&](std::size_t k) {
        copy_half<true>(amp, bit, away, k * chunk, count_of(k), buffers.send(k % 2));
        comm.start_exchange(buffers.send(k % 2), buffers.receive(k % 2), count_of(k) * sizeof(Amp), partner);
    };
    start(0);
    for (std::size_t k = 0; k < chunks; ++k) {
        if (k + 1 < chunks) start(k + 1);
        comm.finish_exchange();
        copy_half<false>(amp, bit, away, k * chunk, count_of(k), buffers.receive(k % 2));
    }
}

}  // namespace

std::size_t ExchangeBuffers::bytes_for(std::size_t local_bits, std::size_t amplitude_bytes) {
    const std::size_t half = local_bits == 0 ? 0 : (std::size_t{1} << (local_bits - 1)) * amplitude_bytes;
    return std::min(half, max_message_bytes);
}

std::size_t ExchangeBuffers::slot_bytes_for(std::size_t local_bits, std::size_t amplitude_bytes) {
    return std::max(bytes_for(local_bits, amplitude_bytes) / 2, amplitude_bytes);
}

ExchangeBuffers::ExchangeBuffers(std::size_t slot_bytes)
    : slot_bytes_(slot_bytes), send_(2 * slot_bytes_), receive_(2 * slot_bytes_) {}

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
    by_precision(slice, [&]<class T>() { exchange_half<T>(slice, swap.b, away, half, partner, comm, buffers); });
    stats.exchange_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++stats.exchanges;
    stats.bytes_per_process += half * (slice.precision == Precision::Single ? sizeof(std::complex<float>)
                                                                              : sizeof(Amplitude));
}

}  // namespace vorn::internal
