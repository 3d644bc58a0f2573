/*
 * Sets up one batch's bit-packed frame rows and register, builds the step runner once per
 * instruction set by including the same loop file under different namespaces, and picks the widest
 * path the processor supports at run time. run_batch ties these together: it clears the batch,
 * seeds the generator and runs every step on the first runner.
 */
#include "frames/frame_batch.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace vorn::internal {

FrameBatch::FrameBatch(const FrameProgram& program)
    : n_qubits(program.n_qubits),
      bits(2 * program.n_qubits * batch_words),
      x(program.n_qubits),
      z(program.n_qubits),
      record(program.n_clbits * batch_words) {
    clear();
}

void FrameBatch::clear() {
    std::fill(bits.begin(), bits.end(), 0);
    std::fill(record.begin(), record.end(), 0);
    // Row pointers go back to their home places, since the steps of an earlier run may have left
    // them exchanged; with 3 qubits and 16 words, qubit 1's X row starts at word 16 and its Z row
    // at word 64.
    for (std::size_t q = 0; q < n_qubits; ++q) {
        x[q] = bits.data() + q * batch_words;
        z[q] = bits.data() + (n_qubits + q) * batch_words;
    }
}

#define FRAMES_NAMESPACE portable_frames
#include "frames/frame_steps_loop.inc"
#undef FRAMES_NAMESPACE

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)

#pragma GCC push_options
#pragma GCC target("avx2")
#define FRAMES_NAMESPACE avx2_frames
#include "frames/frame_steps_loop.inc"
#undef FRAMES_NAMESPACE
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx512f")
#define FRAMES_NAMESPACE avx512_frames
#include "frames/frame_steps_loop.inc"
#undef FRAMES_NAMESPACE
#pragma GCC pop_options

namespace {

// Widest first, so front() is the widest path.
std::vector<FrameRunner> detect() {
    __builtin_cpu_init();
    std::vector<FrameRunner> usable;
    if (__builtin_cpu_supports("avx512f")) usable.push_back({"avx512", &avx512_frames::run_steps});
    if (__builtin_cpu_supports("avx2")) usable.push_back({"avx2", &avx2_frames::run_steps});
    usable.push_back({"portable", &portable_frames::run_steps});
    return usable;
}

}  // namespace

#else

namespace {

std::vector<FrameRunner> detect() { return {{"portable", &portable_frames::run_steps}}; }

}  // namespace

#endif

std::span<const FrameRunner> frame_runners() {
    // Detection runs once, on the first call; every later call shares that list.
    static const std::vector<FrameRunner> runners = detect();
    return runners;
}

void run_batch(const FrameProgram& program, std::uint32_t seed, FrameBatch& batch) {
    batch.clear();
    FrameRandom random(seed);
    frame_runners().front().run_steps(program, 0, program.steps.size(), random, batch);
}

}  // namespace vorn::internal
