#include "distributed/exchange.h"

#include <algorithm>
#include <bit>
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
// chunk k is waited for, and chunk k's buffer is handed to `arrived(received, first, count)` (the
// half's items [first, first + count)) while chunk k + 1 travels.
template <class T, class Arrived>
void pipeline_half(State& slice, std::size_t bit, std::size_t away, std::size_t half, int partner,
                   Communicator& comm, ExchangeBuffers& buffers, Arrived&& arrived) {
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
        arrived(buffers.receive(k % 2), k * chunk, count_of(k));
    }
}

// The received half copied into place.
template <class T>
void exchange_half(State& slice, std::size_t bit, std::size_t away, std::size_t half, int partner,
                   Communicator& comm, ExchangeBuffers& buffers) {
    using Amp = std::complex<T>;
    Amp* const amp = amplitudes_of<T>(slice).data();
    pipeline_half<T>(slice, bit, away, half, partner, comm, buffers,
                     [&](unsigned char* received, std::size_t first, std::size_t count) {
                         copy_half<false>(amp, bit, away, first, count, received);
                     });
}

// Blocks of this many amplitudes (or more, when the pass's bits reach higher) stay in a core's cache
// while the pass goes over them.
constexpr std::size_t block_bits = 15;

// Where a chunk's amplitudes go in a block of 2^bits: `spanning` (the swapped bit below `bits`),
// the block is the slice's indices [base, base + 2^bits), the chunk's items filling twice their count
// of indices; otherwise the block holds 2^(bits - 1) consecutive items of the chunk in its lower or
// upper half by their swapped bit, and the same indices with the other value of it in the other.
struct BlockShape {
    std::size_t bits;
    bool spanning;
};

// exchange_half with the pass applied block by block as each chunk arrives (see
// swap_index_bits_then); the chunk holds whole blocks.
template <class T>
void exchange_half_then(State& slice, std::size_t bit, std::size_t away, std::size_t half, int partner,
                        Communicator& comm, ExchangeBuffers& buffers, const std::function<void(State&)>& pass,
                        BlockShape shape) {
    using Amp = std::complex<T>;
    Amp* const amp = amplitudes_of<T>(slice).data();
    const std::size_t block_size = std::size_t{1} << shape.bits, run = std::size_t{1} << bit;
    State block;
    block.precision = slice.precision;
    std::vector<Amp>& block_amps = amplitudes_of<T>(block);
    block_amps.resize(block_size);
    Amp* const into = block_amps.data();
    // The slice's index of item c of the half away (its swapped bit set to `away`).
    const auto index_of = [&](std::size_t c) {
        return ((c >> bit) << (bit + 1)) | (away << bit) | (c & (run - 1));
    };
    pipeline_half<T>(
        slice, bit, away, half, partner, comm, buffers,
        [&](const unsigned char* buffer, std::size_t first, std::size_t count) {
            const Amp* const received = reinterpret_cast<const Amp*>(buffer);
            if (shape.spanning) {
                for (std::size_t base = 2 * first; base < 2 * (first + count); base += block_size) {
                    // Runs of 2^bit amplitudes alternate between the kept half and the received one.
                    for (std::size_t i = base; i < base + block_size; i += run) {
                        const Amp* from = ((i >> bit) & 1) == away
                                              ? received + (((i >> (bit + 1)) << bit) - first)
                                              : amp + i;
                        std::memcpy(static_cast<void*>(into + (i - base)), from, run * sizeof(Amp));
                    }
                    pass(block);
                    std::memcpy(static_cast<void*>(amp + base), into, block_size * sizeof(Amp));
                }
                return;
            }
            const std::size_t items = block_size / 2;
            for (std::size_t c = first; c < first + count; c += items) {
                const std::size_t low = index_of(c) & ~run, high = low | run;
                const Amp* const theirs = received + (c - first);
                std::memcpy(static_cast<void*>(into), away == 0 ? theirs : amp + low, items * sizeof(Amp));
                std::memcpy(static_cast<void*>(into + items), away == 1 ? theirs : amp + high,
                            items * sizeof(Amp));
                pass(block);
                std::memcpy(static_cast<void*>(amp + low), into, items * sizeof(Amp));
                std::memcpy(static_cast<void*>(amp + high), into + items, items * sizeof(Amp));
            }
        });
}

// Counts one exchange of half the slice.
void count_exchange(const State& slice, std::size_t half, std::chrono::steady_clock::time_point start,
                    ExchangeStats& stats) {
    stats.exchange_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++stats.exchanges;
    stats.bytes_per_process +=
        half * (slice.precision == Precision::Single ? sizeof(std::complex<float>) : sizeof(Amplitude));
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
    by_precision(slice,
                 [&]<class T>() { exchange_half<T>(slice, swap.b, away, half, partner, comm, buffers); });
    count_exchange(slice, half, start, stats);
}

bool swap_index_bits_then(State& slice, const BitSwap& swap, std::size_t local_bits, Communicator& comm,
                          ExchangeBuffers& buffers, ExchangeStats& stats, std::size_t other_span,
                          const PassAt& pass_with_swapped_at) {
    const std::size_t amplitude =
        slice.precision == Precision::Single ? sizeof(std::complex<float>) : sizeof(Amplitude);
    // A chunk of m * 2^c items fills whole blocks of up to 2^(c + 1) amplitudes.
    const std::size_t chunk_bits =
        static_cast<std::size_t>(std::countr_zero(buffers.slot_bytes() / amplitude));
    const std::size_t largest = std::min(chunk_bits + 1, local_bits),
                      preferred = std::min(block_bits, largest);
    const std::size_t spanning = std::max({other_span, swap.b + 1, preferred});
    const std::size_t apart = std::max(other_span + 1, preferred);
    // Blocks that span the swapped bit stay small only while it is low; above, the two runs do.
    BlockShape shape{0, true};
    if (swap.a < local_bits) {
        // A swap inside the slice: no chunks to wait for.
    } else if (apart <= largest && swap.b >= apart) {
        shape = {apart, false};
    } else if (spanning <= largest) {
        shape = {spanning, true};
    }
    if (shape.bits == 0) {
        swap_index_bits(slice, swap, local_bits, comm, buffers, stats);
        pass_with_swapped_at(swap.b)(slice);
        return false;
    }
    const std::function<void(State&)> pass = pass_with_swapped_at(shape.spanning ? swap.b : shape.bits - 1);
    const auto start = std::chrono::steady_clock::now();
    const std::size_t global = swap.a - local_bits;
    const int partner = comm.rank() ^ (1 << global);
    const std::size_t away = ((static_cast<std::size_t>(comm.rank()) >> global) & 1) ^ 1;
    const std::size_t half = std::size_t{1} << (local_bits - 1);
    by_precision(slice, [&]<class T>() {
        exchange_half_then<T>(slice, swap.b, away, half, partner, comm, buffers, pass, shape);
    });
    count_exchange(slice, half, start, stats);
    ++stats.overlapped_exchanges;
    return true;
}

}  // namespace vorn::internal
