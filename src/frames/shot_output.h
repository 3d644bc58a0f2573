#pragma once

#include <cstddef>
#include <cstdint>

#include "frames/frame_batch.h"

// A batch keeps its register by classical bit (a row of shots per bit); callers want it by shot.
// Blocks of 64 bits x 64 shots are transposed in registers and written out as the shot table (a
// byte per bit), as packed rows (8 bits a byte, bit b of a row is bit b % 8 of byte b / 8, the
// layout of numpy.packbits(bitorder="little")), or as 64-bit keys.
namespace vorn::internal {

// a[i] bit j becomes a[j] bit i.
void transpose_64(std::uint64_t a[64]);

// The first `count` shots of the batch (count <= batch_shots), `width` bits each, row after row.
void write_byte_rows(const FrameBatch& batch, std::size_t width, std::size_t count, std::uint8_t* out);
void write_packed_rows(const FrameBatch& batch, std::size_t width, std::size_t count, std::uint8_t* out);
// width <= 64.
void write_keys(const FrameBatch& batch, std::size_t width, std::size_t count, std::uint64_t* out);

inline std::size_t packed_row_bytes(std::size_t width) { return (width + 7) / 8; }

}  // namespace vorn::internal
