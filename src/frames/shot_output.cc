/*
 * Turns a batch's register, kept as one row of shots per classical bit, into per-shot output:
 * for_each_block cuts it into tiles of 64 bits by 64 shots, transposes each tile with
 * transpose_64, and hands each shot's 64-bit slice to a writer that lays it out as bytes, packed
 * bytes or a key.
 */
#include "frames/shot_output.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vorn::internal {
namespace {

// Byte i of spread[b] is bit i of b.
constexpr std::array<std::uint64_t, 256> make_spread() {
    std::array<std::uint64_t, 256> spread{};
    for (std::size_t b = 0; b < 256; ++b)
        for (std::size_t i = 0; i < 8; ++i) spread[b] |= std::uint64_t{(b >> i) & 1u} << (8 * i);
    return spread;
}
constexpr std::array<std::uint64_t, 256> spread = make_spread();

// Calls emit(shot, block_row, first_bit) for every shot < count and every block of 64 bits: bit i of
// block_row is bit first_bit + i of the shot (bits past `width` are 0).
template <class Emit>
void for_each_block(const FrameBatch& batch, std::size_t width, std::size_t count, Emit emit) {
    // block[i] starts as word w of bit first + i, which holds shots w*64 to w*64 + 63; after
    // transpose_64, block[j] is shot w*64 + j's slice of bits first to first + 63.
    std::uint64_t block[64];
    for (std::size_t first = 0; first < width; first += 64) {
        const std::size_t bits = std::min<std::size_t>(64, width - first);
        for (std::size_t w = 0; w * 64 < count; ++w) {
            // Zero rows past width leave those bits 0 in every shot's slice, which the packed rows
            // and the keys rely on.
            for (std::size_t i = 0; i < 64; ++i) block[i] = i < bits ? batch.record_row(first + i)[w] : 0;
            transpose_64(block);
            const std::size_t shots = std::min<std::size_t>(64, count - w * 64);
            for (std::size_t j = 0; j < shots; ++j) emit(w * 64 + j, block[j], first, bits);
        }
    }
}

}  // namespace

void transpose_64(std::uint64_t a[64]) {
    std::uint64_t mask = 0x00000000ffffffffu;
    // Six stages, j = 32 down to 1; after j halves, mask ^= mask << j turns 0x00000000ffffffff
    // into 0x0000ffff0000ffff for j = 16, selecting alternating groups of j bits.
    for (std::size_t j = 32; j != 0; j >>= 1, mask ^= mask << j) {
        for (std::size_t k = 0; k < 64; k = ((k | j) + 1) & ~j) {
            // For each row k with bit j clear, swaps a[k]'s high j-bit groups with the low j-bit
            // groups of its partner row a[k | j].
            const std::uint64_t t = ((a[k] >> j) ^ a[k | j]) & mask;
            a[k] ^= t << j;
            a[k | j] ^= t;
        }
    }
}

void write_byte_rows(const FrameBatch& batch, std::size_t width, std::size_t count, std::uint8_t* out) {
    for_each_block(batch, width, count,
                   [&](std::size_t shot, std::uint64_t row, std::size_t first, std::size_t bits) {
                       std::uint8_t* to = out + shot * width + first;
                       for (std::size_t i = 0; i < bits; i += 8) {
                           // Eight shot bits become eight 0-or-1 bytes; memcpy copies only those
                           // below width, e.g. 3 bytes for a 3-bit register.
                           const std::uint64_t bytes = spread[(row >> i) & 0xffu];
                           std::uint8_t eight[8];
                           for (std::size_t b = 0; b < 8; ++b)
                               eight[b] = static_cast<std::uint8_t>(bytes >> (8 * b));
                           std::memcpy(to + i, eight, std::min<std::size_t>(8, bits - i));
                       }
                   });
}

void write_packed_rows(const FrameBatch& batch, std::size_t width, std::size_t count, std::uint8_t* out) {
    const std::size_t row_bytes = packed_row_bytes(width);
    for_each_block(batch, width, count,
                   [&](std::size_t shot, std::uint64_t row, std::size_t first, std::size_t bits) {
                       std::uint8_t* to = out + shot * row_bytes + first / 8;
                       for (std::size_t b = 0; b * 8 < bits; ++b)
                           to[b] = static_cast<std::uint8_t>(row >> (8 * b));
                   });
}

void write_keys(const FrameBatch& batch, std::size_t width, std::size_t count, std::uint64_t* out) {
    // Keeps keys 0 when width is 0 and no block runs; otherwise width <= 64 means one block, whose
    // slice is the whole key.
    std::fill(out, out + count, 0);
    for_each_block(batch, width, count,
                   [&](std::size_t shot, std::uint64_t row, std::size_t, std::size_t) { out[shot] = row; });
}

}  // namespace vorn::internal
