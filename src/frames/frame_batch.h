#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "frames/frame_random.h"
#include "frames/frame_steps.h"

// The Pauli frames of one batch of shots, bit-packed across shots: each qubit has an X row and a Z
// row of batch_words words, shot k being bit k % 64 of word k / 64, so a gate is a few word
// operations per 64 shots, wider with vector registers. h and swap exchange rows by pointer.
// The register is packed the same way, one row per classical bit.
//
// The runner of the steps is compiled once per instruction set (portable, AVX2, AVX-512) and the
// widest the processor has is chosen at run time; the paths differ only in how wide the word loops
// run, and draw the same random bits in the same order, so a seed gives the same shots on every
// machine.
namespace vorn::internal {

inline constexpr std::size_t batch_words = 16;
inline constexpr std::size_t batch_shots = 64 * batch_words;

struct FrameBatch {
    explicit FrameBatch(const FrameProgram& program);

    // Zero frames (rows in their home places) and a zero register.
    void clear();
    std::uint64_t* x_row(std::size_t q) { return x[q]; }
    std::uint64_t* z_row(std::size_t q) { return z[q]; }
    std::uint64_t* record_row(std::size_t clbit) { return record.data() + clbit * batch_words; }
    const std::uint64_t* record_row(std::size_t clbit) const { return record.data() + clbit * batch_words; }
    // Memory held by one batch.
    std::size_t bytes() const {
        return (bits.size() + record.size()) * sizeof(std::uint64_t) + (x.size() + z.size()) * sizeof(void*);
    }

    std::size_t n_qubits = 0;
    std::vector<std::uint64_t> bits;  // X rows, then Z rows
    std::vector<std::uint64_t*> x;    // per qubit, its X row
    std::vector<std::uint64_t*> z;    // per qubit, its Z row
    std::vector<std::uint64_t> record;
};

// One compiled path: runs steps [begin, end) of the program on the batch, drawing from `random`.
struct FrameRunner {
    const char* name;
    void (*run_steps)(const FrameProgram& program, std::size_t begin, std::size_t end, FrameRandom& random,
                      FrameBatch& batch);
};

// Every path this processor can run, the portable one last; the first is the one shots use.
std::span<const FrameRunner> frame_runners();

// One batch from the start: clear, then every step on a generator seeded with `seed`.
void run_batch(const FrameProgram& program, std::uint32_t seed, FrameBatch& batch);

}  // namespace vorn::internal
