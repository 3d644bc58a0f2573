#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "frames/frame_batch.h"
#include "frames/frame_steps.h"
#include "frames/shot_output.h"
#include "program/program.h"
#include "simulation/backends.h"
#include "simulation/messages.h"
#include "simulation/method_table.h"
#include "simulation/shots.h"
#include "simulation/side_by_side.h"
#include "vorn/simulation.h"

namespace vorn {
namespace {

// Shots of a Clifford circuit drawn as Pauli frames relative to one reference shot.
//
// The reference is one noiseless shot on the tableau, each random outcome fixed by a fixed engine.
// A shot's state is then always F|ref>, where |ref> is the reference's state at the same step and
// F a Pauli string, the frame (one X and one Z bit per qubit; signs are global phases). A Clifford
// gate U takes F|ref> to (U F U^-1) U|ref>: the frame is conjugated (h swaps X and Z, s adds X
// into Z, cx and cz copy bits between the two qubits), and Pauli gates change only |ref>'s sign. A
// Pauli error E makes the frame E F. A measurement of Z_q on F|ref> gives the reference's outcome
// flipped when F has X on q (F anticommutes with Z_q), and leaves F times the reference's
// collapsed state: F commutes with the projector up to that flip.
//
// That alone would copy the reference's random outcomes into every shot. The invariant that fixes
// it: each shot's frame is also multiplied by an element of the reference state's stabilizer group
// drawn uniformly, which changes no state (a stabilizer fixes |ref> up to sign) but makes the
// outcome of a random measurement a fair coin: some stabilizer anticommutes with Z_q, so half the
// group flips the outcome, and multiplying that stabilizer S in maps the reference's branch
// P_r|ref> onto the other one (S P_r = P_(1-r) S), so the state after the measurement is the
// right branch for the outcome read. The invariant holds at the start (every Z_q stabilizes
// |0...0>: a fair coin on every Z bit) and is kept by gates (conjugation maps the group onto the
// new state's group) and noise (E commutes with stabilizers up to sign). After a measurement the
// new group is the old group's elements that commute with Z_q, times Z_q: a fair coin on q's Z
// bit restores uniformity; the part of the old draw that anticommuted with Z_q now records the
// shot's branch and stays in the frame. A reset is a measurement whose outcome is discarded,
// followed by X when it was 1: the qubit ends in |0> in every shot, so its X bit is cleared, and
// its Z bit becomes a fair coin as after a measurement.
//
// A coin on a Z bit that can no longer reach a measured X bit changes nothing and is left out
// (see drop_dead_coins). A condition over Pauli gates runs them in the shots where it holds, and
// the reference ran them or not: the frame takes the gates' product where the two differ.
//
// Shots run 1024 at a time (a batch), each batch on a generator seeded from one output of the
// caller's engine, batches side by side on the pool: a table depends on the seed alone.
class FramesSimulation final : public Simulation {
public:
    explicit FramesSimulation(internal::Program&& program)
        : program_(internal::compile_frames(std::move(program))) {}

    std::string_view name() const override { return internal::simulation_name(Method::Frames); }
    std::size_t n_clbits() const override { return program_.n_clbits; }
    bool shot_by_shot() const override { return true; }
    std::size_t shot_batch() const override { return internal::batch_shots; }

    double expval(const std::string&) const override {
        throw std::invalid_argument(internal::shot_by_shot_expval_message);
    }

    // The first shot of a batch.
    std::vector<int> sample(std::mt19937& engine) const override {
        std::vector<std::uint8_t> row(program_.n_clbits);
        draw(engine, 1, [&](const internal::FrameBatch& batch, std::size_t, std::size_t count) {
            internal::write_byte_rows(batch, program_.n_clbits, count, row.data());
        });
        return std::vector<int>(row.begin(), row.end());
    }

    std::vector<std::uint8_t> sample_many(std::mt19937& engine, std::size_t shots) const override {
        const std::size_t width = program_.n_clbits;
        std::vector<std::uint8_t> table = internal::shot_table(shots, width);
        draw(engine, shots, [&](const internal::FrameBatch& batch, std::size_t first, std::size_t count) {
            internal::write_byte_rows(batch, width, count, table.data() + first * width);
        });
        return table;
    }

    std::vector<std::uint8_t> sample_packed(std::mt19937& engine, std::size_t shots) const override {
        const std::size_t row_bytes = internal::packed_row_bytes(program_.n_clbits);
        std::vector<std::uint8_t> table = internal::shot_table(shots, row_bytes);
        draw(engine, shots, [&](const internal::FrameBatch& batch, std::size_t first, std::size_t count) {
            internal::write_packed_rows(batch, program_.n_clbits, count, table.data() + first * row_bytes);
        });
        return table;
    }

    std::vector<std::uint64_t> sample_keys(std::mt19937& engine, std::size_t shots) const override {
        const std::size_t width = program_.n_clbits;
        if (width > 64) throw std::invalid_argument(internal::packed_width_message(width));
        std::vector<std::uint64_t> keys(shots, 0);
        draw(engine, shots, [&](const internal::FrameBatch& batch, std::size_t first, std::size_t count) {
            internal::write_keys(batch, width, count, keys.data() + first);
        });
        return keys;
    }

private:
    // Runs ceil(shots / batch_shots) batches, each seeded with one engine output drawn in batch
    // order, and hands each to take(batch, first shot, shots of it wanted); takes write disjoint
    // rows. A batch holds its frames and register only while it runs.
    template <class Take>
    void draw(std::mt19937& engine, std::size_t shots, Take take) const {
        const std::size_t batches = (shots + internal::batch_shots - 1) / internal::batch_shots;
        const std::vector<std::uint32_t> seeds = internal::shot_seeds(engine, batches);
        const std::uint64_t bytes = 2 * program_.n_qubits * internal::batch_words * sizeof(std::uint64_t) +
                                    program_.n_clbits * internal::batch_words * sizeof(std::uint64_t);
        internal::run_side_by_side(
            batches, internal::side_by_side_workers(batches, bytes),
            [&] { return internal::FrameBatch(program_); },
            [&](std::size_t b, internal::FrameBatch& batch) {
                internal::poll_interrupt();
                internal::run_batch(program_, seeds[b], batch);
                const std::size_t first = b * internal::batch_shots;
                take(batch, first, std::min(internal::batch_shots, shots - first));
            });
    }

    internal::FrameProgram program_;
};

}  // namespace

namespace internal {

std::unique_ptr<Simulation> frames_backend(Program&& program) {
    return std::make_unique<FramesSimulation>(std::move(program));
}

}  // namespace internal

}  // namespace vorn
