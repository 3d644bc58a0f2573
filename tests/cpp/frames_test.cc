// The Pauli-frame back end: the packed step runner of every instruction-set path against a slow
// one-shot-at-a-time frame, the transposes that write shots out against bit-by-bit extraction, the
// geometric hit draws, and whole circuits through simulate(): exact outcomes where the circuit
// fixes them, tables independent of the thread count and of how a call splits its shots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "frames/frame_batch.h"
#include "frames/frame_random.h"
#include "frames/frame_steps.h"
#include "frames/shot_output.h"
#include "test_support.h"
#include "vorn/circuit.h"
#include "vorn/noise.h"
#include "vorn/simulation.h"
#include "vorn/statevector.h"

namespace {

using vorn::Circuit;
using vorn::Method;
using vorn::internal::batch_shots;
using vorn::internal::batch_words;
using vorn::internal::FrameBatch;
using vorn::internal::FrameProgram;
using vorn::internal::FrameStep;
using Op = FrameStep::Op;

// One shot's frame and register, one bool per bit: the obviously right model.
struct SlowShot {
    // x and z hold one frame bit per qubit and reg one bit per classical bit; run_slow indexes
    // them with a step's a, b and clbit without checks, so each vector must already have the
    // program's width.
    std::vector<bool> x, z, reg;
};

// Sets only the op and its qubits; clbit, reference, index and randomize_z keep FrameStep's own
// defaults until the caller fills them, and b stays 0 for steps that use one qubit or none.
FrameStep step(Op op, std::uint32_t a, std::uint32_t b = 0) {
    FrameStep s;
    s.op = op;
    s.a = a;
    s.b = b;
    return s;
}

// Every step kind without coins: gates, measurements into reference-flipped bits, resets,
// conditions over Pauli products, noise and readout errors of probability 1 (one Pauli string, or
// a flip of the 0s, the 1s or both), so that the runner's result is fixed and checkable shot by shot.
FrameProgram random_program(std::size_t n, std::size_t clbits, std::size_t length, std::mt19937& rng) {
    FrameProgram p;
    p.n_qubits = n;
    p.n_clbits = clbits;
    for (std::size_t i = 0; i < length; ++i) {
        const auto a = static_cast<std::uint32_t>(rng() % n);
        // b is drawn from the n - 1 qubits other than a, with draws at or above a shifted up by
        // one: for n = 5 and a = 2, a draw of 2 gives 3 and a draw of 1 stays 1. n must be at
        // least 2, since rng() % (n - 1) divides by n - 1.
        auto b = static_cast<std::uint32_t>(rng() % (n - 1));
        if (b >= a) ++b;
        FrameStep s;
        switch (rng() % 10) {
            case 0:
                s = step(Op::h, a);
                break;
            case 1:
                s = step(Op::s, a);
                break;
            case 2:
                s = step(Op::cx, a, b);
                break;
            case 3:
                s = step(Op::cz, a, b);
                break;
            case 4:
                s = step(Op::swap, a, b);
                break;
            case 5:
                s = step(Op::measure, a);
                s.clbit = static_cast<std::uint32_t>(rng() % clbits);
                // reference is the bit the noiseless reference shot measured; run_slow records the
                // frame's x bit XOR'd with it.
                s.reference = rng() % 2;
                break;
            case 6:
                s = step(Op::reset, a);
                break;
            case 7: {
                s = step(Op::noise, 0);
                s.index = static_cast<std::uint32_t>(p.noise_runs.size());
                vorn::internal::NoiseRun run;
                run.arity = 1 + rng() % 2;
                const std::size_t strings = run.arity == 1 ? 4 : 16;
                // The weights are 0 for strings 0 to k - 1 and 1 from k on, with k from 1 to
                // strings - 1, so the first string whose weight reaches 1 is a fixed string other
                // than string 0, which would flip nothing. Arity 2 has 16 strings, two bits per
                // qubit.
                const std::size_t k = 1 + rng() % (strings - 1);
                for (std::size_t j = 0; j < strings; ++j) run.weights.push_back(j < k ? 0.0 : 1.0);
                run.sites.push_back({a, b});
                // A second site reverses the pair, so the same string hits b then a; with arity 1
                // only the first qubit of each site is used.
                if (rng() % 2) run.sites.push_back({b, a});
                p.noise_runs.push_back(run);
                break;
            }
            case 8: {
                s = step(Op::readout, 0);
                s.clbit = static_cast<std::uint32_t>(rng() % clbits);
                s.index = static_cast<std::uint32_t>(p.readouts.size());
                // which is 1, 2 or 3, and each set bit makes one of the two flip probabilities 1,
                // so at least one bit value always flips and 3 flips both.
                const int which = 1 + rng() % 3;
                p.readouts.push_back({which & 1 ? 1.0 : 0.0, which & 2 ? 1.0 : 0.0});
                break;
            }
            default: {
                s = step(Op::condition, 0);
                s.reference = rng() % 2;
                s.index = static_cast<std::uint32_t>(p.conditions.size());
                vorn::internal::FrameCondition c;
                // The two bits may name the same clbit; then a value whose two bits differ can
                // never hold.
                c.bits = {static_cast<std::uint32_t>(rng() % clbits),
                          static_cast<std::uint32_t>(rng() % clbits)};
                c.value = rng() % 4;
                // The correction flips x on a and z on both a and b: a Y on a and a Z on b.
                c.x_qubits = {a};
                c.z_qubits = {a, b};
                p.conditions.push_back(c);
                break;
            }
        }
        p.steps.push_back(s);
    }
    return p;
}

// Applies each step to one shot's bits in program order with Pauli-frame rules. randomize does
// nothing here because random_program never emits it, and every noise and readout choice there has
// probability 0 or 1, so no draw is needed.
void run_slow(const FrameProgram& p, SlowShot& shot) {
    for (const FrameStep& s : p.steps) {
        switch (s.op) {
            case Op::h: {
                const bool t = shot.x[s.a];
                shot.x[s.a] = shot.z[s.a];
                shot.z[s.a] = t;
                break;
            }
            case Op::s:
                shot.z[s.a] = shot.z[s.a] != shot.x[s.a];
                break;
            case Op::cx:
                shot.x[s.b] = shot.x[s.b] != shot.x[s.a];
                shot.z[s.a] = shot.z[s.a] != shot.z[s.b];
                break;
            case Op::cz:
                shot.z[s.a] = shot.z[s.a] != shot.x[s.b];
                shot.z[s.b] = shot.z[s.b] != shot.x[s.a];
                break;
            case Op::swap: {
                const bool x = shot.x[s.a], z = shot.z[s.a];
                shot.x[s.a] = shot.x[s.b];
                shot.z[s.a] = shot.z[s.b];
                shot.x[s.b] = x;
                shot.z[s.b] = z;
                break;
            }
            case Op::measure:
                // Only an X component of the frame flips a Z-basis result: x = 1 with reference 1
                // records 0.
                shot.reg[s.clbit] = shot.x[s.a] != (s.reference != 0);
                break;
            case Op::reset:
                shot.x[s.a] = shot.z[s.a] = false;
                break;
            case Op::randomize:
                break;
            case Op::noise: {
                const auto& run = p.noise_runs[s.index];
                std::size_t k = 1;
                while (run.weights[k] < 1.0) ++k;
                for (const auto& site : run.sites) {
                    for (std::size_t j = 0; j < run.arity; ++j) {
                        // Two bits of k per site qubit: 1 flips x, 2 flips x and z, 3 flips z.
                        // With arity 2 and k = 6 (binary 0110), site[0] gets 2 and site[1] gets 1.
                        const std::size_t pauli = (k >> (2 * j)) & 3u;
                        if (pauli == 1 || pauli == 2) shot.x[site[j]] = !shot.x[site[j]];
                        if (pauli == 2 || pauli == 3) shot.z[site[j]] = !shot.z[site[j]];
                    }
                }
                break;
            }
            case Op::readout: {
                const auto& flip = p.readouts[s.index];
                const bool bit = shot.reg[s.clbit];
                // The current bit chooses which probability applies, and only a probability of 1
                // flips it.
                if ((bit ? flip.flip_one : flip.flip_zero) >= 1.0) shot.reg[s.clbit] = !bit;
                break;
            }
            case Op::condition: {
                const auto& c = p.conditions[s.index];
                bool holds = true;
                // Bit i of value is the wanted reading of bits[i]: with value 2, bits[0] must read
                // 0 and bits[1] must read 1.
                for (std::size_t i = 0; i < c.bits.size(); ++i)
                    holds = holds && shot.reg[c.bits[i]] == (((c.value >> i) & 1u) != 0);
                // The correction lands only when this shot's outcome of the condition differs from
                // the reference shot's, stored in reference.
                if (holds != (s.reference != 0)) {
                    for (const auto q : c.x_qubits) shot.x[q] = !shot.x[q];
                    for (const auto q : c.z_qubits) shot.z[q] = !shot.z[q];
                }
                break;
            }
        }
    }
}

// Shot k sits in word k / 64 at bit k % 64 of a row: shot 70 is bit 6 of word 1.
bool bit_of(const std::uint64_t* row, std::size_t shot) { return (row[shot / 64] >> (shot % 64)) & 1u; }

TEST(FrameRunner, EveryPathMatchesOneShotAtATime) {
    std::mt19937 rng(7);
    for (const std::size_t n : {2, 5, 70}) {
        const std::size_t clbits = 3;
        const FrameProgram program = random_program(n, clbits, 400, rng);
        FrameBatch start(program);
        // Each 64-bit word is built from two 32-bit draws, so shots start from differing frames
        // and registers.
        for (std::uint64_t& word : start.bits) word = (std::uint64_t{rng()} << 32) | rng();
        for (std::uint64_t& word : start.record) word = (std::uint64_t{rng()} << 32) | rng();
        std::vector<SlowShot> expected(batch_shots);
        for (std::size_t k = 0; k < batch_shots; ++k) {
            SlowShot& shot = expected[k];
            for (std::size_t q = 0; q < n; ++q) {
                shot.x.push_back(bit_of(start.x[q], k));
                shot.z.push_back(bit_of(start.z[q], k));
            }
            for (std::size_t c = 0; c < clbits; ++c) shot.reg.push_back(bit_of(start.record_row(c), k));
            run_slow(program, shot);
        }
        for (const vorn::internal::FrameRunner& runner : vorn::internal::frame_runners()) {
            // The loop below re-points the x and z rows at the copy's bits, x rows in the first n
            // blocks of batch_words words and z rows in the next n, so the runner writes this copy
            // and start stays the same for every runner.
            FrameBatch batch = start;
            for (std::size_t q = 0; q < n; ++q) {  // rows point into this copy
                batch.x[q] = batch.bits.data() + q * batch_words;
                batch.z[q] = batch.bits.data() + (n + q) * batch_words;
            }
            // No step here has a probability strictly between 0 and 1, so the expected bits above
            // do not depend on this seed.
            vorn::internal::FrameRandom random(1);
            runner.run_steps(program, 0, program.steps.size(), random, batch);
            for (std::size_t k = 0; k < batch_shots; ++k) {
                for (std::size_t q = 0; q < n; ++q) {
                    ASSERT_EQ(bit_of(batch.x[q], k), expected[k].x[q])
                        << runner.name << " n=" << n << " shot " << k;
                    ASSERT_EQ(bit_of(batch.z[q], k), expected[k].z[q])
                        << runner.name << " n=" << n << " shot " << k;
                }
                for (std::size_t c = 0; c < clbits; ++c)
                    ASSERT_EQ(bit_of(batch.record_row(c), k), expected[k].reg[c])
                        << runner.name << " shot " << k;
            }
        }
    }
}

// Coins, noise and readout draws of probabilities strictly between 0 and 1: every path draws the
// same bits in the same order, so a seed gives the same frames on every processor.
TEST(FrameRunner, EveryPathDrawsTheSameBits) {
    FrameProgram p;
    p.n_qubits = 3;
    p.n_clbits = 2;
    // A two-qubit noise run on pairs (0, 1) and (1, 2) with weights rising to 1.0, plus a readout
    // with both probabilities between 0 and 1, so noise, readout and randomize all draw from the
    // generator.
    p.noise_runs.push_back({2,
                            {{0, 1}, {1, 2}},
                            {0.9, 0.91, 0.92, 0.93, 0.94, 0.95, 0.96, 0.97, 0.975, 0.98, 0.985, 0.99, 0.993,
                             0.996, 0.998, 1.0}});
    p.readouts.push_back({0.2, 0.05});
    p.steps = {step(Op::randomize, 0), step(Op::h, 0),       step(Op::noise, 0),  step(Op::cx, 0, 2),
               step(Op::measure, 0),   step(Op::readout, 0), step(Op::measure, 2)};
    p.steps[4].randomize_z = true;
    p.steps[6].clbit = 1;
    std::vector<std::uint64_t> first;
    for (const vorn::internal::FrameRunner& runner : vorn::internal::frame_runners()) {
        // Every runner starts from a fresh batch and seed 99, so any difference comes from how it
        // draws.
        FrameBatch batch(p);
        vorn::internal::FrameRandom random(99);
        runner.run_steps(p, 0, p.steps.size(), random, batch);
        // The record rows followed by each qubit's x and z rows catch a difference anywhere in the
        // batch.
        std::vector<std::uint64_t> seen = batch.record;
        for (std::size_t q = 0; q < 3; ++q) {
            seen.insert(seen.end(), batch.x[q], batch.x[q] + batch_words);
            seen.insert(seen.end(), batch.z[q], batch.z[q] + batch_words);
        }
        if (first.empty()) first = seen;
        EXPECT_EQ(seen, first) << runner.name;
    }
}

TEST(ShotOutput, TransposedRowsMatchBitByBitExtraction) {
    std::mt19937 rng(3);
    // Widths around byte and word edges: exactly one byte, one bit short of a 64-bit word and
    // exactly one, and past one and two words.
    for (const std::size_t width : {1, 8, 63, 64, 70, 130}) {
        for (const std::size_t count : {std::size_t{1}, std::size_t{100}, batch_shots}) {
            FrameProgram p;
            p.n_clbits = width;
            FrameBatch batch(p);
            for (std::uint64_t& word : batch.record) word = (std::uint64_t{rng()} << 32) | rng();
            // Byte rows hold one byte per bit, width bytes per shot; packed rows hold eight bits
            // per byte, packed_row_bytes(width) bytes per shot.
            std::vector<std::uint8_t> bytes(count * width),
                packed(count * vorn::internal::packed_row_bytes(width));
            vorn::internal::write_byte_rows(batch, width, count, bytes.data());
            vorn::internal::write_packed_rows(batch, width, count, packed.data());
            std::vector<std::uint64_t> keys(count);
            // A key holds a whole shot in one 64-bit word, so keys are written and checked only up
            // to width 64.
            if (width <= 64) vorn::internal::write_keys(batch, width, count, keys.data());
            const std::size_t row_bytes = vorn::internal::packed_row_bytes(width);
            for (std::size_t k = 0; k < count; ++k) {
                for (std::size_t b = 0; b < width; ++b) {
                    const bool want = bit_of(batch.record_row(b), k);
                    ASSERT_EQ(bytes[k * width + b], want) << width << " " << k << " " << b;
                    // Bit b of a packed shot sits in byte b / 8 at bit b % 8, lowest bit first:
                    // bit 10 is bit 2 of byte 1.
                    ASSERT_EQ((packed[k * row_bytes + b / 8] >> (b % 8)) & 1, want) << width << " " << k;
                    if (width <= 64) {
                        ASSERT_EQ((keys[k] >> b) & 1, want);
                    }
                }
                // Bits past the width stay 0 in the last byte.
                if (width % 8 != 0) {
                    // With width 70 the last byte holds bits 64 to 69 in its low six bits, so
                    // shifting right by 70 % 8 = 6 must leave 0.
                    ASSERT_EQ(packed[k * row_bytes + row_bytes - 1] >> (width % 8), 0);
                }
            }
        }
    }
}

TEST(FrameRandom, HitsFollowTheirProbability) {
    vorn::internal::FrameRandom random(5);
    // For 0 and 1 sigma is 0, so the count must be exactly 0 or n; 1e-3 expects 1000 hits within
    // about 158, and 0.3 expects 300000 within about 2291.
    for (const double p : {0.0, 1e-3, 0.3, 1.0}) {
        const std::uint64_t n = 1'000'000;
        std::uint64_t hits = 0, last = 0;
        bool ordered = true;
        vorn::internal::for_each_hit(random, p, n, [&](std::uint64_t i) {
            // Indices must be below n and strictly rising; hits == 0 lets the first one through,
            // since last has nothing earlier to compare with.
            ordered = ordered && i < n && (hits == 0 || i > last);
            last = i;
            ++hits;
        });
        EXPECT_TRUE(ordered) << p;
        const double sigma = std::sqrt(n * p * (1 - p));
        EXPECT_LE(std::abs(static_cast<double>(hits) - n * p), 5 * sigma + 1e-9) << p;
    }
}

// Noisy repetition-code rounds: ancilla a_i checks data i and i+1. Without noise every check
// reads 0 in every shot (after a random start on the data: H then measure in X would not be
// Clifford-fixed, so the data start in a GHZ-like random state); with noise the table depends on
// the seed alone.
Circuit repetition_rounds(std::size_t d, std::size_t rounds, double p) {
    // Data qubits are 0 to d - 1 and ancillas d to 2d - 2, so d = 5 gives 9 qubits; the clbits are
    // rounds * (d - 1) check bits followed by d data bits.
    const std::size_t n = 2 * d - 1;
    Circuit c(n);
    c.h(0);
    for (std::size_t i = 1; i < d; ++i) c.cx(0, i);  // data in (|0..0> + |1..1>)/sqrt 2: checks read 0
    std::size_t bit = 0;
    for (std::size_t r = 0; r < rounds; ++r) {
        for (std::size_t i = 0; i + 1 < d; ++i) {
            c.cx(i, d + i);
            c.cx(i + 1, d + i);
            // Noise on data i and its ancilla after both CNOTs can flip this round's check and,
            // through the data qubit, later ones.
            if (p > 0) c.noise(vorn::Channel::depolarizing(p, 2), {i, d + i});
        }
        for (std::size_t i = 0; i + 1 < d; ++i) {
            c.measure(d + i, bit++);
            // Reset returns the ancilla to 0 before the next round accumulates parity into it.
            c.reset(d + i);
        }
    }
    for (std::size_t i = 0; i < d; ++i) c.measure(i, bit++);
    return c;
}

TEST(FramesBackend, ChecksOfANoiselessCodeReadZeroAndDataAgree) {
    const std::size_t d = 5, rounds = 3;
    // d = 5 over 3 rounds gives 12 check bits and 5 data bits per row.
    const Circuit c = repetition_rounds(d, rounds, 0.0);
    const auto simulation = vorn::simulate(c, Method::Frames);
    std::mt19937 engine(11);
    const std::size_t shots = 3000, width = simulation->n_clbits();
    const std::vector<std::uint8_t> table = simulation->sample_many(engine, shots);
    std::size_t ones = 0;
    for (std::size_t k = 0; k < shots; ++k) {
        const std::uint8_t* row = table.data() + k * width;
        for (std::size_t b = 0; b < rounds * (d - 1); ++b) ASSERT_EQ(row[b], 0) << k << " " << b;
        const std::uint8_t* data = row + rounds * (d - 1);
        // The data bits follow the checks and must all equal data[0], the GHZ-like start's shared
        // value.
        for (std::size_t i = 1; i < d; ++i) ASSERT_EQ(data[i], data[0]) << k;
        // ones counts shots whose data read 1; the test allows five standard deviations around
        // 0.5, 5 * 0.5 / sqrt(3000), about 0.046.
        ones += data[0];
    }
    // The data's common value is a fair coin.
    EXPECT_NEAR(static_cast<double>(ones) / shots, 0.5, 5 * 0.5 / std::sqrt(shots));
}

TEST(FramesBackend, TablesDependOnTheSeedAloneNotOnThreadsOrSplits) {
    // d = 4 over 2 rounds gives 6 check bits and 4 data bits, 10 per row, so keys fit in one word.
    const Circuit c = repetition_rounds(4, 2, 0.05);
    const auto simulation = vorn::simulate(c, Method::Frames);
    // 3 * batch_shots + 100 shots take three full batches and a partial fourth.
    const std::size_t width = simulation->n_clbits(), shots = 3 * batch_shots + 100;
    // The thread count in force is saved and set back before the checks, so later tests run with
    // the count they found.
    const unsigned threads = vorn::num_threads();
    vorn::set_num_threads(1);
    std::mt19937 one(5);
    const std::vector<std::uint8_t> alone = simulation->sample_many(one, shots);
    vorn::set_num_threads(3);
    std::mt19937 three(5);
    const std::vector<std::uint8_t> side_by_side = simulation->sample_many(three, shots);
    vorn::set_num_threads(threads);
    EXPECT_EQ(alone, side_by_side);
    // Both engines advanced by the same number of draws, so the thread count changes neither the
    // table nor what the caller's engine yields next.
    EXPECT_EQ(one(), three());
    // A table of whole batches and then the rest continue the one table.
    std::mt19937 split(5);
    // Splitting at a whole-batch boundary with the same engine continues the same stream of shots.
    std::vector<std::uint8_t> joined = simulation->sample_many(split, 2 * batch_shots);
    const std::vector<std::uint8_t> rest = simulation->sample_many(split, shots - 2 * batch_shots);
    joined.insert(joined.end(), rest.begin(), rest.end());
    EXPECT_EQ(joined, alone);
    // Packed rows and keys carry the same shots.
    std::mt19937 packed_engine(5), keys_engine(5);
    const std::vector<std::uint8_t> packed = simulation->sample_packed(packed_engine, shots);
    const std::vector<std::uint64_t> keys = simulation->sample_keys(keys_engine, shots);
    // Eight bits per byte, rounded up: 10 bits take 2 bytes.
    const std::size_t row_bytes = (width + 7) / 8;
    for (std::size_t k = 0; k < shots; ++k) {
        for (std::size_t b = 0; b < width; ++b) {
            ASSERT_EQ((packed[k * row_bytes + b / 8] >> (b % 8)) & 1, alone[k * width + b]);
            ASSERT_EQ((keys[k] >> b) & 1, alone[k * width + b]);
        }
    }
}

TEST(FramesBackend, RefusesWhatItCannotRunAndAutoNeverPicksIt) {
    using vorn::test_support::expect_error;
    Circuit t(1);
    t.t(0);
    t.measure(0, 0);
    expect_error<std::invalid_argument>(
        [&] { vorn::simulate(t, Method::Frames); },
        "frames backend requires a Clifford circuit (it contains a non-Clifford "
        "gate); use Method::Auto or Method::Trajectory");
    Circuit damped(1);
    damped.noise(vorn::Channel::amplitude_damping(0.1), {0});
    damped.measure(0, 0);
    expect_error<std::invalid_argument>([&] { vorn::simulate(damped, Method::Frames); },
                                        "frames backend requires Pauli noise (depolarizing, bit flip, phase "
                                        "flip or Pauli channels); use Method::Auto or Method::Trajectory");
    Circuit fix(1);
    fix.h(0);
    Circuit conditioned(2);
    conditioned.h(0);
    conditioned.measure(0, 0);
    // fix holds an H, not a Pauli gate, so the conditioned block is refused.
    conditioned.conditioned({0}, 1, fix, {1});
    expect_error<std::invalid_argument>(
        [&] { vorn::simulate(conditioned, Method::Frames); },
        "frames backend: a conditioned operation other than Pauli gates makes "
        "each shot a different Clifford circuit; use Method::Stabilizer, which "
        "simulates every shot on its own");
    // Auto picks Stabilizer for a noisy Clifford circuit with depolarizing noise, which Frames
    // would accept.
    EXPECT_EQ(vorn::chosen_method(repetition_rounds(3, 1, 0.1)), Method::Stabilizer);
}

}  // namespace
