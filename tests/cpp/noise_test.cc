/*
 * Checks noise support through its public calls. It covers refusals of bad channel and readout
 * arguments with their exact messages, that each channel's Kraus set preserves trace and agrees
 * with its Pauli-probability form on random density matrices, and that noise records survive bytes
 * but are refused by the OpenQASM writers. It also checks where a NoiseModel inserts channels and
 * readout errors, and that sampled shots follow the channels' probabilities. The linear-algebra
 * helpers hold every matrix as a dense row-major vector of dim*dim amplitudes. shots_of and
 * mean_of reduce sample_many's flat table of shot rows to per-bit frequencies.
 */
#include "vorn/noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "vorn/circuit.h"
#include "vorn/qasm.h"
#include "vorn/simulation.h"
#include "vorn/statevector.h"

namespace {

using vorn::Channel;
using vorn::Circuit;
using vorn::Gate;
using vorn::GateKind;
using vorn::Method;
using vorn::NoiseModel;
using vorn::ReadoutError;
using Amplitude = std::complex<double>;
using Matrix = std::vector<Amplitude>;

// A NaN probability must be refused like an out-of-range one, and its message prints it as "nan".
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// ---- validation ----

struct BadCase {
    // Label reported when the case fails.
    const char* what;
    // The call expected to throw std::invalid_argument.
    std::function<void()> make;
    // Exact text the exception's what() must return.
    const char* message;
};

// A case that returns normally is reported by its label. A case that throws some other exception
// type is not caught here and fails the whole test.
TEST(NoiseValidation, BadProbabilitiesAreRefused) {
    const std::vector<BadCase> cases = {
        {"negative", [] { Channel::depolarizing(-0.1); },
         "vorn: the probability of depolarizing must lie in [0, 1], got -0.1"},
        {"above one", [] { Channel::depolarizing(1.5, 2); },
         "vorn: the probability of depolarizing must lie in [0, 1], got 1.5"},
        {"nan", [] { Channel::bit_flip(nan); },
         "vorn: the probability of bit_flip must lie in [0, 1], got nan"},
        {"phase flip", [] { Channel::phase_flip(2.0); },
         "vorn: the probability of phase_flip must lie in [0, 1], got 2"},
        {"pauli entry", [] { Channel::pauli(0.1, -0.2, 0.1); },
         "vorn: py of pauli must lie in [0, 1], got -0.2"},
        {"pauli sum", [] { Channel::pauli(0.5, 0.3, 0.4); },
         "vorn: the probabilities of pauli sum to 1.2, more than 1"},
        {"gamma", [] { Channel::amplitude_damping(1.01); },
         "vorn: gamma of amplitude_damping must lie in [0, 1], got 1.01"},
        {"lambda", [] { Channel::phase_damping(-1e-3); },
         "vorn: lambda of phase_damping must lie in [0, 1], got -0.001"},
        {"readout", [] { ReadoutError(0.1, 1.2); },
         "vorn: p0_given1 of a readout error must lie in [0, 1], got 1.2"},
        {"width", [] { Channel::depolarizing(0.1, 3); }, "vorn: depolarizing acts on 1 or 2 qubits, got 3"},
    };
    for (const BadCase& c : cases) {
        try {
            c.make();
            // Reached only when make() returned without throwing.
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.what;
        }
    }
}

// The completeness tolerance is 1e-10 on the deviation of sum K^dagger K from the identity. A
// lower-right entry of 1e-4 adds 1e-8 and is refused, while 1e-6 adds 1e-12 and passes.
TEST(NoiseValidation, KrausSetsMustBeCompleteAndSquare) {
    const double s = std::sqrt(0.5);
    EXPECT_NO_THROW(Channel::kraus({{s, 0, 0, s}, {0, s, s, 0}}));
    EXPECT_THROW(Channel::kraus({}), std::invalid_argument);
    EXPECT_THROW(Channel::kraus({{1, 0, 0}}), std::invalid_argument);                      // not square
    EXPECT_THROW(Channel::kraus({{1, 0, 0, 1}, Matrix(16)}), std::invalid_argument);       // sizes differ
    EXPECT_THROW(Channel::kraus({{1, 0, 0, 1}, {0, 0, 0, 1e-4}}), std::invalid_argument);  // 1e-8 too much
    EXPECT_NO_THROW(Channel::kraus({{1, 0, 0, 1}, {0, 0, 0, 1e-6}}));                      // 1e-12: within
    try {
        // diag(1,0) alone sums to diag(1,0), which misses the identity by 1 in the lower-right
        // entry; that is the "by 1" in the message.
        Channel::kraus({{1, 0, 0, 0}});
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(
            std::string(e.what()),
            "vorn: the Kraus matrices are not complete: the sum of K^dagger K differs from the identity by 1 "
            "(more than 1e-10)");
    }
}

// ---- the channels themselves ----

std::vector<Channel> sample_channels() {
    const double s = std::sqrt(0.5);
    return {Channel::depolarizing(0.3),
            Channel::depolarizing(0.7, 2),
            Channel::bit_flip(0.2),
            Channel::phase_flip(1.0),
            Channel::pauli(0.1, 0.2, 0.3),
            Channel::amplitude_damping(0.4),
            Channel::phase_damping(0.6),
            Channel::kraus({{s, 0, 0, s}, {0, Amplitude(0, -s), Amplitude(0, s), 0}})};
}

// Draws a complex Gaussian matrix A and returns A A^dagger divided by its trace. The result is
// Hermitian, positive semidefinite and of trace 1, so it is a valid dim×dim density matrix.
Matrix random_density(std::size_t dim, std::mt19937& engine) {
    std::normal_distribution<double> normal;
    Matrix a(dim * dim);
    for (Amplitude& x : a) x = {normal(engine), normal(engine)};
    Matrix rho(dim * dim);  // a a^dagger / trace
    double trace = 0.0;
    for (std::size_t r = 0; r < dim; ++r)
        for (std::size_t c = 0; c < dim; ++c) {
            for (std::size_t k = 0; k < dim; ++k)
                rho[r * dim + c] += a[r * dim + k] * std::conj(a[c * dim + k]);
            // The trace is collected from each diagonal entry as soon as its sum is complete.
            if (r == c) trace += rho[r * dim + c].real();
        }
    for (Amplitude& x : rho) x /= trace;
    return rho;
}

// K rho K^dagger, summed with weights.
void add_conjugated(Matrix& out, const Matrix& k, const Matrix& rho, std::size_t dim, double weight) {
    // out must already hold dim*dim entries. The result is added rather than assigned, so callers
    // start from zeros and call once per Kraus or Pauli term.
    for (std::size_t r = 0; r < dim; ++r)
        for (std::size_t c = 0; c < dim; ++c) {
            Amplitude sum;
            for (std::size_t i = 0; i < dim; ++i)
                for (std::size_t j = 0; j < dim; ++j)
                    sum += k[r * dim + i] * rho[i * dim + j] * std::conj(k[c * dim + j]);
            out[r * dim + c] += weight * sum;
        }
}

// Builds a tensor product of Paulis. Qubit j takes the two bits (index >> 2j) & 3, with 0 meaning
// I, 1 X, 2 Y and 3 Z, and it owns bit j of the row and column numbers. For n = 2 and index 6,
// qubit 0 gets Y and qubit 1 gets X.
Matrix pauli_string(std::size_t index, std::size_t n) {
    const Matrix single[4] = {
        {1, 0, 0, 1}, {0, 1, 1, 0}, {0, Amplitude(0, -1), Amplitude(0, 1), 0}, {1, 0, 0, -1}};
    const std::size_t dim = std::size_t{1} << n;
    // Every entry starts at 1, so the loop below multiplies in one single-qubit factor per qubit.
    Matrix m(dim * dim, 1.0);
    for (std::size_t r = 0; r < dim; ++r)
        for (std::size_t c = 0; c < dim; ++c)
            for (std::size_t j = 0; j < n; ++j)
                m[r * dim + c] *= single[(index >> (2 * j)) & 3u][((r >> j) & 1u) * 2 + ((c >> j) & 1u)];
    return m;
}

// Applies each sample channel's Kraus set to a random state and requires trace 1. For Pauli
// channels it also requires the sum of p_i P_i rho P_i to match within 1e-12, with p indexed the
// same way as pauli_string.
TEST(NoiseChannels, KrausSetsAreCompleteAndPauliFormsAgree) {
    std::mt19937 engine(3);
    for (const Channel& channel : sample_channels()) {
        // dim = 2^n, so a two-qubit channel acts on 4×4 matrices.
        const std::size_t dim = std::size_t{1} << channel.n_qubits();
        const Matrix rho = random_density(dim, engine);
        Matrix by_kraus(dim * dim);
        for (const Matrix& k : channel.kraus_matrices()) add_conjugated(by_kraus, k, rho, dim, 1.0);
        double trace = 0.0;
        for (std::size_t i = 0; i < dim; ++i) trace += by_kraus[i * dim + i].real();
        EXPECT_NEAR(trace, 1.0, 1e-12) << channel.name();
        if (!channel.is_pauli()) {
            // A channel not flagged as Pauli must refuse to give Pauli probabilities.
            EXPECT_THROW(channel.pauli_probabilities(), std::invalid_argument);
            continue;
        }
        const std::vector<double>& p = channel.pauli_probabilities();
        // There is one probability per Pauli string: dim*dim = 4^n, so 4 for one qubit and 16 for
        // two.
        ASSERT_EQ(p.size(), dim * dim) << channel.name();
        Matrix by_pauli(dim * dim);
        for (std::size_t i = 0; i < p.size(); ++i)
            add_conjugated(by_pauli, pauli_string(i, channel.n_qubits()), rho, dim, p[i]);
        for (std::size_t i = 0; i < by_kraus.size(); ++i)
            EXPECT_NEAR(std::abs(by_kraus[i] - by_pauli[i]), 0.0, 1e-12);
    }
}

// Depolarizing with probability p must send rho to (1-p)·rho + p·I/dim for both one and two
// qubits.
TEST(NoiseChannels, DepolarizingIsTheMixtureWithTheMaximallyMixedState) {
    std::mt19937 engine(5);
    for (std::size_t n = 1; n <= 2; ++n) {
        const double p = 0.37;
        const Channel channel = Channel::depolarizing(p, n);
        const std::size_t dim = std::size_t{1} << n;
        const Matrix rho = random_density(dim, engine);
        Matrix out(dim * dim);
        for (const Matrix& k : channel.kraus_matrices()) add_conjugated(out, k, rho, dim, 1.0);
        for (std::size_t r = 0; r < dim; ++r)
            for (std::size_t c = 0; c < dim; ++c) {
                // For n = 2 and p = 0.37, each diagonal entry gains 0.37/4 = 0.0925 on top of
                // 0.63·rho. Off-diagonal entries are only scaled by 0.63.
                const Amplitude expected = (1 - p) * rho[r * dim + c] + (r == c ? p / dim : 0.0);
                EXPECT_NEAR(std::abs(out[r * dim + c] - expected), 0.0, 1e-12);
            }
    }
}

// ---- records ----

TEST(NoiseRecords, ChannelsSurviveRecordsAndBytes) {
    // Each sample channel is written on qubit 2, and two-qubit ones on qubits 2 and 0. Node i of
    // the DAG is therefore channel i.
    Circuit c(3);
    for (const Channel& channel : sample_channels()) {
        std::vector<std::size_t> qubits = {2};
        if (channel.n_qubits() == 2) qubits = {2, 0};
        c.noise(channel, qubits);
    }
    // The readout error names the same qubit and clbit as the measurement it follows.
    c.measure(1, 4);
    c.readout_error(ReadoutError(0.25, 0.5), 1, 4);
    const Circuit back = vorn::circuit_from_bytes(vorn::circuit_to_bytes(c));
    const std::vector<Channel> channels = sample_channels();
    for (std::size_t i = 0; i < channels.size(); ++i) {
        // Both the built circuit and the one read back from bytes must decode to channels equal to
        // the originals.
        EXPECT_EQ(vorn::channel_of(c.dag().nodes[i].gate), channels[i]) << channels[i].name();
        EXPECT_EQ(vorn::channel_of(back.dag().nodes[i].gate), channels[i]) << channels[i].name();
    }
    // The readout record was added last, so it is the last node.
    const Gate& readout = back.dag().nodes.back().gate;
    EXPECT_EQ(readout.kind, GateKind::readout_error);
    EXPECT_EQ(readout.clbit, 4u);
    EXPECT_EQ(vorn::readout_error_of(readout), ReadoutError(0.25, 0.5));
    EXPECT_EQ(vorn::kind_name(GateKind::noise), "noise");
    EXPECT_EQ(vorn::kind_name(GateKind::readout_error), "readout_error");
}

// Every refused builder call must leave the circuit unchanged, as the empty DAG checked below
// shows.
TEST(NoiseRecords, BuildersCheckTheirArguments) {
    Circuit c(2);
    // A two-qubit channel given one qubit is refused.
    EXPECT_THROW(c.noise(Channel::depolarizing(0.1, 2), {0}), std::invalid_argument);
    // Qubit 2 lies outside a two-qubit circuit, so the error is out_of_range rather than
    // invalid_argument.
    EXPECT_THROW(c.noise(Channel::bit_flip(0.1), {2}), std::out_of_range);
    // A two-qubit channel on a repeated qubit is refused.
    EXPECT_THROW(c.noise(Channel::depolarizing(0.1, 2), {1, 1}), std::invalid_argument);
    EXPECT_THROW(c.readout_error(ReadoutError(), 5, 0), std::out_of_range);
    EXPECT_EQ(c.dag().nodes.size(), 0u);
    Gate hand{GateKind::noise, {0}, "", nullptr, 0, {9.0, 1.0, 0.5}};  // no form 9
    // channel_of rejects a hand-made record whose values no constructor would accept, both here
    // and in the next case.
    EXPECT_THROW(vorn::channel_of(hand), std::invalid_argument);
    hand.params = {1.0, 1.0, 1.5};  // a bit flip of probability 1.5
    EXPECT_THROW(vorn::channel_of(hand), std::invalid_argument);
}

// Both OpenQASM dialects refuse noise with one message, and readout errors are refused too. The
// text diagram still draws each channel as its name with its argument; the two-qubit depolarizing
// channel is drawn as depolarizing2.
TEST(NoiseRecords, WritersRefuseAndTheDiagramDrawsTheChannel) {
    Circuit c(2);
    c.h(0);
    c.noise(Channel::depolarizing(0.01), {0});
    for (const auto dialect : {vorn::QasmDialect::Vorn, vorn::QasmDialect::Standard}) {
        try {
            vorn::to_qasm(c, dialect);
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()),
                      "qasm: a noise channel has no OpenQASM statement; write the circuit without its noise");
        }
    }
    Circuit r(1);
    r.measure(0, 0);
    r.readout_error(ReadoutError(0.1, 0.2), 0, 0);
    EXPECT_THROW(vorn::to_qasm(r), std::invalid_argument);
    EXPECT_NE(c.print().find("depolarizing(0.01)"), std::string::npos) << c.print();
    EXPECT_NE(r.print().find("RO(0.1,0.2)"), std::string::npos) << r.print();
    Circuit two(3);
    two.noise(Channel::depolarizing(0.02, 2), {0, 2});
    EXPECT_NE(two.print().find("depolarizing2(0.02)"), std::string::npos) << two.print();
}

// ---- the model ----

std::vector<std::pair<GateKind, std::vector<std::size_t>>> shape_of(const Circuit& c) {
    // Keeps only the kind and qubits of each node, in DAG order, so insertion positions can be
    // compared without parameters.
    std::vector<std::pair<GateKind, std::vector<std::size_t>>> shape;
    for (const vorn::DagNode& node : c.dag().nodes) shape.emplace_back(node.gate.kind, node.gate.qubits);
    return shape;
}

// with_noise follows each ruled gate with its channel on the same qubits, and each measurement
// with a readout error. A qubit-specific rule takes precedence over the all-qubit one.
TEST(NoiseModelTest, WithNoiseFollowsGatesAndMeasurementsAsTheModelSays) {
    NoiseModel model;
    model.add_all_qubit_error(Channel::depolarizing(0.1), {GateKind::h, GateKind::x});
    model.add_all_qubit_error(Channel::depolarizing(0.2, 2), {GateKind::cx});
    model.add_error(Channel::bit_flip(0.3), {GateKind::h}, {1});  // replaces the all-qubit h error on 1
    model.add_all_qubit_readout_error(ReadoutError(0.01, 0.02));
    model.add_readout_error(ReadoutError(0.5, 0.5), {2});

    Circuit inner(2);
    inner.h(0);
    inner.cx(0, 1);
    inner.measure(1, 0);  // a block's measurement writes nothing and is dropped
    Circuit c(3);
    c.h(1);
    // The block maps its qubit 0 to 2 and its qubit 1 to 0. That is why the expected list shows h
    // on 2 and cx on (2, 0) as plain nodes with their noise.
    c.append(inner, {2, 0}, "pair");
    // No rule covers z, so no noise follows it.
    c.z(0);
    c.measure(2, 0);
    c.measure(0, 1);
    const Circuit noisy = vorn::with_noise(c, model);
    using P = std::pair<GateKind, std::vector<std::size_t>>;
    const std::vector<P> expected = {
        {GateKind::h, {1}},       {GateKind::noise, {1}},         {GateKind::h, {2}},
        {GateKind::noise, {2}},   {GateKind::cx, {2, 0}},         {GateKind::noise, {2, 0}},
        {GateKind::z, {0}},       {GateKind::measure, {2}},       {GateKind::readout_error, {2}},
        {GateKind::measure, {0}}, {GateKind::readout_error, {0}},
    };
    EXPECT_EQ(shape_of(noisy), expected);
    // Node 1 follows h on qubit 1 and carries the qubit-specific bit flip. Node 3 follows h on
    // qubit 2 and carries the all-qubit depolarizing error.
    EXPECT_EQ(vorn::channel_of(noisy.dag().nodes[1].gate), Channel::bit_flip(0.3));
    EXPECT_EQ(vorn::channel_of(noisy.dag().nodes[3].gate), Channel::depolarizing(0.1));
    // Qubit 2 has its own readout rule (0.5, 0.5), while qubit 0 at node 10 falls back to the
    // all-qubit one.
    EXPECT_EQ(vorn::readout_error_of(noisy.dag().nodes[8].gate), ReadoutError(0.5, 0.5));
    EXPECT_EQ(vorn::readout_error_of(noisy.dag().nodes[10].gate), ReadoutError(0.01, 0.02));
    EXPECT_EQ(noisy.n_clbits(), c.n_clbits());
}

// Rules are refused when the channel width does not match a listed gate, when they name measure,
// when the gate list is empty, or when the qubit count does not match the channel. The empty()
// check confirms no refused call stored anything.
TEST(NoiseModelTest, RulesAreCheckedAndTheModelRoundTripsThroughBytes) {
    NoiseModel model;
    EXPECT_THROW(model.add_all_qubit_error(Channel::depolarizing(0.1), {GateKind::cx}),
                 std::invalid_argument);
    EXPECT_THROW(model.add_all_qubit_error(Channel::depolarizing(0.1), {GateKind::measure}),
                 std::invalid_argument);
    EXPECT_THROW(model.add_all_qubit_error(Channel::depolarizing(0.1), {}), std::invalid_argument);
    EXPECT_THROW(model.add_error(Channel::depolarizing(0.1, 2), {GateKind::cx}, {0}), std::invalid_argument);
    EXPECT_TRUE(model.empty());
    const double s = std::sqrt(0.5);
    model.add_error(Channel::kraus({{s, 0, 0, s}, {s, 0, 0, -s}}), {GateKind::rx, GateKind::reset}, {3});
    model.add_all_qubit_error(Channel::depolarizing(0.2, 2), {GateKind::cz});
    model.add_readout_error(ReadoutError(0.1, 0.3), {0, 4});
    const std::string bytes = vorn::noise_model_to_bytes(model);
    EXPECT_EQ(vorn::noise_model_from_bytes(bytes), model);
    // Dropping even the last byte must make the read fail instead of returning a partial model.
    EXPECT_THROW(vorn::noise_model_from_bytes(bytes.substr(0, bytes.size() - 1)), std::invalid_argument);
    EXPECT_THROW(vorn::noise_model_from_bytes("vornnoise"), std::invalid_argument);
}

// ---- simulation ----

std::vector<std::uint8_t> shots_of(const Circuit& circuit, std::size_t shots, std::uint32_t seed,
                                   Method method = Method::Auto) {
    // A fresh engine per call makes equal seeds give equal tables. The table holds one row of
    // classical bits per shot, laid out one after another.
    std::mt19937 engine(seed);
    return vorn::sample_many(circuit, engine, shots, method);
}

// Averages column bit over the table.size()/width rows. With width 2 and bit 1 it reads entries 1,
// 3, 5 and so on.
double mean_of(const std::vector<std::uint8_t>& table, std::size_t width, std::size_t bit) {
    double sum = 0.0;
    for (std::size_t k = bit; k < table.size(); k += width) sum += table[k];
    return sum / static_cast<double>(table.size() / width);
}

// One circuit whose measured bit is the same in every shot.
struct CertainCase {
    const char* what;
    std::function<void(Circuit&)> build;
    std::uint8_t expected;
    // Whether Auto is expected to pick the stabilizer method. The damping cases are not Pauli
    // channels, so they set this to false.
    bool expected_on_tableau = true;
};

// Each case must give its expected bit in all of the first 50 entries, under both Auto and the
// explicit trajectory method.
TEST(NoiseTrajectories, CertainOutcomes) {
    const std::vector<CertainCase> cases = {
        {"bit flip 1", [](Circuit& c) { c.noise(Channel::bit_flip(1.0), {0}); }, 1},
        {"bit flip 0",
         [](Circuit& c) {
             c.x(0);
             c.noise(Channel::bit_flip(0.0), {0});
         },
         1},
        {"depolarizing 0",
         [](Circuit& c) {
             c.noise(Channel::depolarizing(0.0, 2), {0, 1});
         },
         0},
        {"phase flip between h",
         [](Circuit& c) {
             // Z between two H gates acts as X, so qubit 0 always reads 1.
             c.h(0);
             c.noise(Channel::phase_flip(1.0), {0});
             c.h(0);
         },
         1},
        {"y flips", [](Circuit& c) { c.noise(Channel::pauli(0.0, 1.0, 0.0), {0}); }, 1},
        {"damping to zero",
         [](Circuit& c) {
             // Full amplitude damping takes |1> to |0> every time.
             c.x(0);
             c.noise(Channel::amplitude_damping(1.0), {0});
         },
         0, false},
        {"phase damping keeps populations",
         [](Circuit& c) {
             // Full phase damping removes coherences but keeps populations, so |1> still reads 1.
             c.x(0);
             c.noise(Channel::phase_damping(1.0), {0});
         },
         1, false},
    };
    for (const CertainCase& test : cases) {
        Circuit c(2);
        test.build(c);
        c.measure(0, 0);
        // Clifford circuits with Pauli channels go to the tableau; the trajectories run them too.
        const bool pauli = vorn::chosen_method(c) == Method::Stabilizer;
        EXPECT_EQ(pauli, test.expected_on_tableau) << test.what;
        for (const Method method : {Method::Auto, Method::Trajectory}) {
            const std::vector<std::uint8_t> table = shots_of(c, 50, 7, method);
            for (std::size_t k = 0; k < 50; ++k) EXPECT_EQ(table[k], test.expected) << test.what;
        }
    }
    Circuit readout(1);
    readout.measure(0, 0);
    readout.readout_error(ReadoutError(1.0, 0.0), 0, 0);
    // The first probability is 1, so every 0 read from |0> is reported as 1.
    for (const std::uint8_t bit : shots_of(readout, 50, 1)) EXPECT_EQ(bit, 1);
    readout.x(0);  // a later gate does not undo a flip already read
    for (const std::uint8_t bit : shots_of(readout, 50, 1)) EXPECT_EQ(bit, 1);
}

TEST(NoiseTrajectories, BranchFrequenciesFollowTheirProbabilities) {
    // |1> under damping 0.25 reads 1 with probability 0.75; |+> read with p(1|0) = 0.1 and
    // p(0|1) = 0.2 reads 1 with probability 0.5 * 0.1 + 0.5 * 0.8 = 0.45.
    Circuit c(2);
    c.x(0);
    c.noise(Channel::amplitude_damping(0.25), {0});
    c.h(1);
    c.measure(0, 0);
    c.measure(1, 1);
    c.readout_error(ReadoutError(0.1, 0.2), 1, 1);
    const std::size_t shots = 20000;
    const std::vector<std::uint8_t> table = shots_of(c, shots, 11);
    // The tolerance is five standard deviations of a Bernoulli mean, sqrt(p(1-p)/shots). For p =
    // 0.75 and 20000 shots that is about 0.0031, giving about ±0.015.
    EXPECT_NEAR(mean_of(table, 2, 0), 0.75, 5 * std::sqrt(0.75 * 0.25 / shots));
    EXPECT_NEAR(mean_of(table, 2, 1), 0.45, 5 * std::sqrt(0.45 * 0.55 / shots));
}

// Shots share the noiseless state up to their first error and read the final measurements from
// one table: an error halfway, a qubit measured twice and measurements out of qubit order must
// still come out as measuring one qubit after another.
TEST(NoiseTrajectories, SharedStatesAndFinalTablesKeepEveryCorrelation) {
    // H and CX make qubits 0 and 1 equal. The bit flip on qubit 1 then breaks that equality in 30%
    // of shots, and CX copies qubit 1 onto qubit 2.
    Circuit c(3);
    c.h(0);
    c.cx(0, 1);
    c.noise(Channel::bit_flip(0.3), {1});
    c.cx(1, 2);
    // Clbit 0 reads qubit 2, clbit 1 reads qubit 0, clbit 2 reads qubit 1, and clbit 3 reads qubit
    // 0 again.
    c.measure(2, 0);
    c.measure(0, 1);
    c.measure(1, 2);
    c.measure(0, 3);
    const std::size_t shots = 20000;
    const std::vector<std::uint8_t> table = shots_of(c, shots, 5);
    std::size_t flipped = 0;
    for (std::size_t k = 0; k < shots; ++k) {
        const std::uint8_t* row = table.data() + 4 * k;
        // Qubit 2 is a copy of the possibly flipped qubit 1, so they agree in every shot.
        EXPECT_EQ(row[0], row[2]);
        // Measuring qubit 0 a second time must repeat the first result.
        EXPECT_EQ(row[1], row[3]);
        // A shot counts as flipped when qubit 1 disagrees with qubit 0.
        flipped += row[1] != row[2];
    }
    EXPECT_NEAR(static_cast<double>(flipped) / shots, 0.3, 5 * std::sqrt(0.3 * 0.7 / shots));
    // Qubit 0 after H is a fair coin: p = 0.5, so the variance is 0.25.
    EXPECT_NEAR(mean_of(table, 4, 1), 0.5, 5 * std::sqrt(0.25 / shots));
}

TEST(NoiseTrajectories, ShotsAreTheSameAtEveryThreadCount) {
    Circuit c(4);
    for (std::size_t q = 0; q < 4; ++q) c.h(q);
    c.noise(Channel::amplitude_damping(0.3), {1});
    c.cx(0, 3);
    c.noise(Channel::depolarizing(0.2, 2), {0, 3});
    c.noise(Channel::phase_damping(0.4), {2});
    c.h(2);
    c.measure_all();
    for (std::size_t q = 0; q < 4; ++q) c.readout_error(ReadoutError(0.05, 0.1), q, q);
    // The global thread count is saved and restored so later tests see the same setting.
    const unsigned before = vorn::num_threads();
    vorn::set_num_threads(1);
    const std::vector<std::uint8_t> one = shots_of(c, 300, 21);
    vorn::set_num_threads(3);
    const std::vector<std::uint8_t> three = shots_of(c, 300, 21);
    vorn::set_num_threads(before);
    // Tables must be identical bit for bit, not merely statistically close.
    EXPECT_EQ(one, three);
    std::mt19937 engine(21);
    const auto simulation = vorn::simulate(c, Method::Auto);
    const std::vector<int> first = simulation->sample(engine);
    // With the same seed, one sample from simulate must equal the first four entries of the
    // sample_many table.
    EXPECT_EQ(std::vector<int>(one.begin(), one.begin() + 4), first);
}

// Calls that need one whole state (run, expval, a stepper) refuse noise.
TEST(NoiseTrajectories, WholeStateCallsRefuseNoise) {
    Circuit c(1);
    c.noise(Channel::bit_flip(0.5), {0});
    EXPECT_THROW(vorn::run(c), std::invalid_argument);
    Circuit damped(1);
    damped.noise(Channel::amplitude_damping(0.5), {0});
    // Amplitude damping is not a Pauli channel, so an explicit stabilizer request is refused.
    EXPECT_THROW(vorn::simulate(damped, Method::Stabilizer), std::invalid_argument);
    EXPECT_THROW(vorn::expval(c, std::string("Z"), Method::Auto), std::invalid_argument);
    vorn::Stepper stepper(c);
    EXPECT_THROW(stepper.step(), std::invalid_argument);
    // Asking for the state vector on a noisy circuit gives the trajectory simulation instead of an
    // error.
    EXPECT_EQ(vorn::simulate(c, Method::StateVector)->name(), "trajectory");
}

}  // namespace
