#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "simulation/born_table.h"
#include "statevector/collapse.h"
#include "statevector/complex_lane.h"
#include "statevector/kernels.h"
#include "statevector/wide_fusion.h"
#include "statevector/wide_loops.h"
#include "statevector_test_support.h"
#include "vorn/simulation.h"
#include "vorn/statevector.h"

// Single precision: the float form of every kernel against its own portable loop (the wide loops
// and the thread split must not change a bit) and against the double form (the same map, to float
// accuracy); the readers, which sum in double; and whole runs against double runs.
namespace vorn {

using namespace statevector_testing;

namespace {

using Single = std::complex<float>;

// The double state rounded to float amplitude by amplitude.
State rounded(const State& state) {
    State single;
    single.precision = Precision::Single;
    single.single_amplitudes.resize(state.amplitudes.size());
    for (std::size_t i = 0; i < state.amplitudes.size(); ++i)
        single.single_amplitudes[i] = internal::entry_as<float>(state.amplitudes[i]);
    return single;
}

// The single state widened back to double, exactly.
State widened(const State& single) {
    State state;
    state.amplitudes.resize(single.size());
    for (std::size_t i = 0; i < single.size(); ++i) state.amplitudes[i] = single.amplitude(i);
    return state;
}

bool same_bits(const std::vector<Single>& a, const std::vector<Single>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::bit_cast<std::uint32_t>(a[i].real()) != std::bit_cast<std::uint32_t>(b[i].real()) ||
            std::bit_cast<std::uint32_t>(a[i].imag()) != std::bit_cast<std::uint32_t>(b[i].imag()))
            return false;
    }
    return true;
}

double max_distance(const State& single, const State& reference) {
    double most = 0.0;
    for (std::size_t i = 0; i < reference.amplitudes.size(); ++i)
        most = std::max(most, std::abs(single.amplitude(i) - reference.amplitudes[i]));
    return most;
}

// |<a|b>|^2 / (<a|a><b|b>), summed in double.
double fidelity(const State& a, const State& b) {
    std::complex<double> overlap;
    double na = 0.0, nb = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        overlap += std::conj(a.amplitude(i)) * b.amplitude(i);
        na += std::norm(a.amplitude(i));
        nb += std::norm(b.amplitude(i));
    }
    return std::norm(overlap) / (na * nb);
}

// Processor widths to compare (double amplitudes per register: AVX-512 4, AVX2 2, portable 0).
struct Setting {
    std::size_t widest;
    unsigned threads;
};
constexpr Setting settings[] = {{4, 1}, {4, 3}, {2, 1}, {2, 3}, {0, 3}};

// Runs `apply` on a copy of `start` under every setting and checks each result has the bits of the
// portable loop on one thread, and lies within float accuracy of `apply` on the double state.
template <class Apply>
void expect_float_form(const State& start, Apply apply, const std::string& what, bool same_bits_every_width) {
    ThreadCountGuard guard;
    set_num_threads(1);
    internal::limit_wide_loops(0);
    State portable = rounded(start);
    apply(portable);
    State reference = start;
    apply(reference);
    ASSERT_EQ(portable.size(), reference.amplitudes.size());
    ASSERT_TRUE(portable.amplitudes.empty()) << what;
    // The amplitudes are standard normal, and each output sums a few products of them.
    EXPECT_LT(max_distance(portable, reference), 2e-5) << what;
    for (const Setting setting : settings) {
        set_num_threads(setting.threads);
        internal::limit_wide_loops(setting.widest);
        State one_thread = rounded(start);
        if (setting.threads > 1) {
            set_num_threads(1);
            apply(one_thread);
            set_num_threads(setting.threads);
        }
        State state = rounded(start);
        apply(state);
        EXPECT_LT(max_distance(state, reference), 2e-5) << what << ", width " << setting.widest;
        if (same_bits_every_width) {
            EXPECT_TRUE(same_bits(state.single_amplitudes, portable.single_amplitudes))
                << what << ", width " << setting.widest << ", " << setting.threads << " threads";
        } else if (setting.threads > 1) {
            EXPECT_TRUE(same_bits(state.single_amplitudes, one_thread.single_amplitudes))
                << what << ", width " << setting.widest << ", " << setting.threads << " threads";
        }
    }
}

Circuit qft(std::size_t n) {
    Circuit circuit(n, "qft");
    for (std::size_t j = n; j-- > 0;) {
        circuit.h(j);
        for (std::size_t k = j; k-- > 0;)
            circuit.cp(k, j, std::numbers::pi / std::ldexp(1.0, static_cast<int>(j - k)));
    }
    return circuit;
}

// Layers of random u on every qubit and a brick of cx: every amplitude is mixed at every layer.
Circuit random_layers(std::size_t n, std::size_t depth, std::mt19937& rng) {
    std::uniform_real_distribution<double> angle(0.0, 2 * std::numbers::pi);
    Circuit circuit(n, "layers");
    for (std::size_t layer = 0; layer < depth; ++layer) {
        for (std::size_t q = 0; q < n; ++q) circuit.u(q, angle(rng), angle(rng), angle(rng));
        for (std::size_t q = layer % 2; q + 1 < n; q += 2) circuit.cx(q, q + 1);
    }
    return circuit;
}

}  // namespace

// Every kind through its own kernel, on states small enough to sit in one register group and large
// enough to be split over threads at odd places.
TEST(SinglePrecision, EveryKindHasTheBitsOfItsPortableLoop) {
    std::mt19937 rng(71);
    for (const std::size_t n : {std::size_t{5}, std::size_t{15}}) {
        for (const GateKind kind : all_unitary_kinds) {
            const Gate gate = random_gate(kind, n, rng);
            expect_float_form(
                random_state(n, rng),
                [&](State& state) { internal::apply_gate(state, gate, gate.qubits.data(), internal::LoopPolicy::pool()); },
                std::string(kind_name(kind)) + " on " + std::to_string(n) + " qubits", true);
        }
        // The single-qubit kernel on every target: pair distances inside a register and beyond.
        for (std::size_t q = 0; q < n; ++q) {
            const Gate gate = test_support::record(GateKind::u, {q}, {0.3, 1.1, -2.0});
            expect_float_form(
                random_state(n, rng),
                [&](State& state) { internal::apply_gate(state, gate, gate.qubits.data(), internal::LoopPolicy::pool()); },
                "u on qubit " + std::to_string(q), true);
        }
    }
}

// The float pair kernel against the textbook product written out with the portable lane: m00*a0 +
// m01*a1, each complex product with its two roundings per part, to the last bit.
TEST(SinglePrecision, PairsHaveTheTextbookBits) {
    std::mt19937 rng(76);
    std::normal_distribution<double> normal;
    const Amp m[4] = {{normal(rng), normal(rng)}, {normal(rng), normal(rng)}, {normal(rng), normal(rng)},
                      {normal(rng), normal(rng)}};
    for (const auto& [control, target] : {std::pair<std::size_t, std::size_t>{0, 1}, {3, 0}, {2, 4}}) {
        const State start = rounded(random_state(5, rng));
        State state = start;
        internal::apply_controlled_single(state, control, target, m[0], m[1], m[2], m[3]);
        std::vector<Single> expected = start.single_amplitudes;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (((i >> control) & 1) == 0 || ((i >> target) & 1) != 0) continue;
            const std::size_t j = i | (std::size_t{1} << target);
            const internal::SingleLane a0 = internal::load(&start.single_amplitudes[i]);
            const internal::SingleLane a1 = internal::load(&start.single_amplitudes[j]);
            const auto f = [&](int e) { return internal::factor_as<float>(m[e]); };
            internal::store(&expected[i], internal::add(internal::mul(f(0), a0), internal::mul(f(1), a1)));
            internal::store(&expected[j], internal::add(internal::mul(f(2), a0), internal::mul(f(3), a1)));
        }
        EXPECT_TRUE(same_bits(state.single_amplitudes, expected)) << control << ", " << target;
    }
}

// Dense matrices on every width the runners use, on adjacent qubits in scrambled orders (the
// wide loops' adjacent form) and anywhere; blocks of 4 to 6 qubits through the fused form, whose
// rounding may differ per width but never per thread count.
TEST(SinglePrecision, MatrixKernelsOnEveryPlacement) {
    std::mt19937 rng(72);
    std::normal_distribution<double> normal;
    const std::size_t n = 14;
    std::vector<std::vector<std::size_t>> placements = {{1, 0}, {2, 0, 1}, {0, 1, 2}, {3, 4}, {5, 7, 6}};
    for (std::size_t k = 1; k <= 3; ++k) placements.push_back(random_qubits(k, n, rng));
    for (const std::vector<std::size_t>& qubits : placements) {
        Amps matrix(std::size_t{1} << (2 * qubits.size()));
        for (Amp& m : matrix) m = {normal(rng) / 2, normal(rng) / 2};
        expect_float_form(
            random_state(n, rng), [&](State& state) { internal::apply_matrix(state, qubits, matrix); },
            "matrix on " + std::to_string(qubits.size()) + " qubits from " + std::to_string(qubits[0]), true);
    }
    // Blocks of 4 qubits on 18 qubits, so that three threads cut the 2^14 bases at odd places;
    // lowest qubits 0, 2 and 3 and above take different paths through the wide loops.
    const std::pair<std::size_t, std::vector<std::size_t>> fused[] = {
        {18, {0, 1, 2, 3}}, {18, {2, 5, 3, 4}}, {18, {5, 3, 4, 6}}, {18, {1, 6, 2, 9}}, {14, {3, 1, 0, 2, 4}},
        {14, {7, 3, 9, 4, 10}}, {14, {8, 9, 10, 11, 12, 13}}, {14, {4, 0, 2, 1, 3, 5}}};
    for (const auto& [size, qubits] : fused) {
        Amps matrix(std::size_t{1} << (2 * qubits.size()));
        for (Amp& m : matrix) m = {normal(rng) / 8, normal(rng) / 8};
        expect_float_form(
            random_state(size, rng), [&](State& state) { internal::apply_matrix_fused(state, qubits, matrix); },
            "fused matrix on " + std::to_string(qubits.size()) + " qubits from " + std::to_string(qubits[0]),
            false);
    }
    // A run of diagonal gates tying high qubits to low ones, and the same blocks chunk by chunk.
    const std::vector<internal::DiagonalTerm> terms = {
        {{0, 12}, {1.0, {0.6, 0.8}, {0.0, 1.0}, {-0.8, 0.6}}},
        {{13}, {1.0, {0.28, -0.96}}},
        {{3, 11, 12}, {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, {0.0, -1.0}}}};
    expect_float_form(
        random_state(n, rng), [&](State& state) { internal::apply_diagonal(state, terms); }, "diagonal run", true);
}

// Chunk by chunk, each block takes the products it takes on the whole state, in either precision.
TEST(SinglePrecision, BlocksChunkByChunkGiveTheBlockByBlockBits) {
    ThreadCountGuard guard;
    std::mt19937 rng(73);
    std::normal_distribution<double> normal;
    std::vector<internal::DenseBlock> blocks;
    for (const std::vector<std::size_t>& qubits :
         {std::vector<std::size_t>{0, 1, 2, 3}, {5, 2, 4, 3}, {1, 2, 3, 4, 5}, {4, 0, 2, 1, 3, 5}}) {
        const std::size_t dim = std::size_t{1} << qubits.size();
        internal::DenseBlock block{qubits, Amps(dim * dim)};
        for (Amp& m : block.matrix) m = {normal(rng) / 4, normal(rng) / 4};
        blocks.push_back(block);
    }
    const State start = rounded(random_state(15, rng));
    State sequential = start;
    for (const internal::DenseBlock& block : blocks) internal::apply_matrix_fused(sequential, block.qubits, block.matrix);
    for (unsigned threads : {1u, 3u}) {
        set_num_threads(threads);
        State chunked = start;
        internal::apply_matrices_fused_in_chunks(chunked, blocks, {6, 15});
        EXPECT_TRUE(same_bits(chunked.single_amplitudes, sequential.single_amplitudes)) << threads << " threads";
    }
}

// A fused block is brought into registers in a way of its own when it holds qubit 0 or 1 (both,
// only 0, only 1) or when its lowest qubit is 2, and the way back must undo it exactly: each base
// still gets the products it gets where its amplitudes lie far apart. So the block applied to the
// state with every qubit moved three places up (where no such way is taken) gives the same bits,
// amplitude for amplitude, on every width and thread count. On 14 + k qubits, three threads cut
// the 2^14 bases of a k-qubit block at odd places, so the ends of their ranges are tried too.
TEST(SinglePrecision, FusedBlocksOnTheLowestQubitsGiveTheBitsOfTheSameBlockHigherUp) {
    ThreadCountGuard guard;
    std::mt19937 rng(78);
    std::normal_distribution<double> normal;
    const std::vector<std::size_t> blocks[] = {
        {0, 1, 2, 3}, {3, 1, 0, 2},    {0, 1, 5, 9},       {1, 6, 2, 9},       {4, 1, 2, 3},
        {0, 2, 3, 4}, {7, 3, 0, 5},    {2, 5, 3, 4},       {3, 1, 0, 2, 4},    {6, 1, 3, 5, 4},
        {0, 8, 3, 4, 2}, {4, 0, 2, 1, 3, 5}, {5, 1, 3, 4, 8, 2}, {0, 9, 3, 5, 4, 8}};
    for (const std::vector<std::size_t>& qubits : blocks) {
        const std::size_t n = 14 + qubits.size();
        std::vector<std::size_t> up(n), moved_qubits;
        for (std::size_t q = 0; q < n; ++q) up[q] = (q + 3) % n;
        for (std::size_t q : qubits) moved_qubits.push_back(up[q]);
        std::vector<std::size_t> moved_index(std::size_t{1} << n, 0);
        for (std::size_t i = 0; i < moved_index.size(); ++i) {
            for (std::size_t q = 0; q < n; ++q) moved_index[i] |= ((i >> q) & 1) << up[q];
        }
        const std::size_t dim = std::size_t{1} << qubits.size();
        Amps matrix(dim * dim);
        for (Amp& m : matrix) m = {normal(rng) / 8, normal(rng) / 8};
        const State start = rounded(random_state(n, rng));
        State start_moved = start;
        for (std::size_t i = 0; i < moved_index.size(); ++i)
            start_moved.single_amplitudes[moved_index[i]] = start.single_amplitudes[i];
        std::string name;
        for (std::size_t q : qubits) name += std::to_string(q) + " ";
        for (const Setting setting : settings) {
            set_num_threads(setting.threads);
            internal::limit_wide_loops(setting.widest);
            State low = start, high = start_moved;
            internal::apply_matrix_fused(low, qubits, matrix);
            internal::apply_matrix_fused(high, moved_qubits, matrix);
            std::vector<Single> low_moved(low.size());
            for (std::size_t i = 0; i < moved_index.size(); ++i) low_moved[moved_index[i]] = low.single_amplitudes[i];
            EXPECT_TRUE(same_bits(low_moved, high.single_amplitudes))
                << "block on " << name << "width " << setting.widest << ", " << setting.threads << " threads";
        }
        // Not the identity: the block moved the state.
        EXPECT_FALSE(same_bits(start.single_amplitudes, [&] {
            State state = start;
            internal::apply_matrix_fused(state, qubits, matrix);
            return state.single_amplitudes;
        }()));
    }
}

// Draws, probabilities and expectation values read a single state as the double state holding the
// same (widened) values: every sum is formed in double, so the results agree to the last bit.
TEST(SinglePrecision, ReadersSumInDouble) {
    std::mt19937 rng(74);
    const State single = rounded(random_state(10, rng));
    const State wide = widened(single);
    for (const std::string pauli : {"ZIIIIIIIXY", "IIIIIIIIII", "YYXXZZIIZX"})
        EXPECT_EQ(std::bit_cast<std::uint64_t>(expval(single, pauli)), std::bit_cast<std::uint64_t>(expval(wide, pauli)))
            << pauli;
    for (std::uint32_t seed = 0; seed < 20; ++seed) {
        std::mt19937 a(seed), b(seed);
        EXPECT_EQ(measure(single, a), measure(wide, b));
    }
    const internal::BornTable single_table(single), wide_table(wide);
    for (const double r : {0.0, 0.1, 0.37, 0.999}) EXPECT_EQ(single_table.find(r), wide_table.find(r));
    for (std::size_t q = 0; q < 10; ++q) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(internal::probability_of_one(single, q)),
                  std::bit_cast<std::uint64_t>(internal::probability_of_one(wide, q)));
    }
    EXPECT_EQ(single.print(), wide.print());

    // A collapse keeps the precision and the half it reads, renormalised in double.
    for (const auto how : {internal::Collapse::keep, internal::Collapse::to_zero, internal::Collapse::drop}) {
        State a = single, b = wide;
        const int outcome_a = internal::measure_and_collapse(a, 3, 0.4, how);
        const int outcome_b = internal::measure_and_collapse(b, 3, 0.4, how);
        EXPECT_EQ(outcome_a, outcome_b);
        EXPECT_EQ(a.precision, Precision::Single);
        ASSERT_EQ(a.size(), b.amplitudes.size());
        EXPECT_LT(max_distance(a, b), 1e-6);
    }
}

TEST(SinglePrecision, ZeroStateAndMemoryCheck) {
    const State state = zero_state(3, Precision::Single);
    EXPECT_EQ(state.precision, Precision::Single);
    EXPECT_TRUE(state.amplitudes.empty());
    ASSERT_EQ(state.single_amplitudes.size(), 8u);
    EXPECT_EQ(state.single_amplitudes[0], Single(1.0f, 0.0f));
    EXPECT_EQ(zero_state(3, Precision::Double).amplitudes, zero_state(3).amplitudes);
    // The count limit is the double one; the byte count is half.
    EXPECT_THROW(internal::require_state_memory(59, Precision::Single), std::length_error);
    try {
        internal::require_state_memory(50, Precision::Single);
        FAIL() << "a 50-qubit state fits nowhere";
    } catch (const StateMemoryError& error) {
        EXPECT_NE(std::string(error.what()).find("needs 9007199254740992 bytes"), std::string::npos) << error.what();
    }
}

// Whole runs in single precision, both fusions: within the documented fidelity bound of the double
// run (depth x 2^-24 with a margin, see docs/guide/precision.md), the same bits on any thread count,
// and the state handed back single.
TEST(SinglePrecision, RunsStayWithinTheFidelityBound) {
    ThreadCountGuard guard;
    std::mt19937 rng(75);
    // Each with its depth in layers of gates (the QFT's fan of n - 1 phases after each h).
    const std::vector<std::pair<Circuit, double>> cases = {
        {qft(12), 2.0 * 12}, {random_layers(12, 30, rng), 2.0 * 30}, {random_layers(15, 10, rng), 2.0 * 10}};
    for (const auto& [circuit, depth] : cases) {
        const State exact = run(circuit);
        for (const Fusion fusion : {Fusion::Exact, Fusion::Wide}) {
            RunOptions options;
            options.fusion = fusion;
            options.precision = Precision::Single;
            set_num_threads(1);
            const State one = run(circuit, options);
            set_num_threads(3);
            const State three = run(circuit, options);
            EXPECT_EQ(one.precision, Precision::Single);
            EXPECT_TRUE(same_bits(one.single_amplitudes, three.single_amplitudes)) << circuit.name();
            EXPECT_GT(fidelity(one, exact), 1.0 - 4.0 * depth * 0x1p-24) << circuit.name();
        }
    }
}

// From 19 qubits on, wide fusion runs blocks chunk by chunk, and a single-precision state takes
// other chunks than a double one (the lowest 16 qubits only), so its blocks run in another order:
// still the same bits on any thread count, and within the fidelity bound of the double run.
TEST(SinglePrecision, ChunkedRunsKeepTheirBitsAndBound) {
    ThreadCountGuard guard;
    std::mt19937 rng(79);
    const Circuit circuit = random_layers(19, 8, rng);
    RunOptions options;
    options.fusion = Fusion::Wide;
    const State exact = run(circuit, options);
    options.precision = Precision::Single;
    set_num_threads(1);
    const State one = run(circuit, options);
    set_num_threads(3);
    const State three = run(circuit, options);
    EXPECT_TRUE(same_bits(one.single_amplitudes, three.single_amplitudes));
    EXPECT_GT(fidelity(one, exact), 1.0 - 4.0 * 2.0 * 8 * 0x1p-24);
    EXPECT_LT(max_distance(one, exact), 1e-5);
}

TEST(SinglePrecision, SimulationsKeepTheirPrecision) {
    Circuit circuit(3);
    circuit.h(0);
    circuit.cx(0, 1);
    circuit.ry(2, 0.7);
    circuit.measure_all();
    RunOptions options;
    options.precision = Precision::Single;
    const auto simulation = simulate(circuit, Method::StateVector, options);
    ASSERT_NE(simulation->state(), nullptr);
    EXPECT_EQ(simulation->state()->precision, Precision::Single);
    EXPECT_NEAR(simulation->expval("ZII"), std::cos(0.7), 1e-6);
    EXPECT_NEAR(simulation->expval("IZZ"), 1.0, 1e-6);
    std::mt19937 engine(5);
    const std::vector<std::uint8_t> shots = simulation->sample_many(engine, 2000);
    for (std::size_t s = 0; s < 2000; ++s) EXPECT_EQ(shots[3 * s], shots[3 * s + 1]);
}

}  // namespace vorn
