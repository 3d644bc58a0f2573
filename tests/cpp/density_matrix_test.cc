/*
 * Checks the density-matrix simulator against a slow dense reference and against the state-vector
 * simulator. The helpers embed local operators into full 2^n x 2^n row-major matrices, read a
 * DensityMatrix out entry by entry through at(r, c), and compare entry by entry. The Kraus cases
 * apply random operators directly to a random mixed start. The circuit cases run simulate with
 * Method::DensityMatrix and check probabilities, expectation values and seeded shot tallies
 * against exact numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <limits>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "program/program.h"
#include "simulation/backends.h"
#include "test_support.h"
#include "vorn/circuit.h"
#include "vorn/noise.h"
#include "vorn/simulation.h"
#include "vorn/statevector.h"

namespace {

using vorn::Circuit;
using vorn::DensityMatrix;
using vorn::Method;
using Complex = std::complex<double>;
using Matrix = std::vector<Complex>;  // dense, row-major
using vorn::test_support::adjoint;
using vorn::test_support::product;

using vorn::test_support::expect_error;

// ---- a slow, obviously right reference: full 2^n x 2^n matrices ----

// The full-space matrix of a k-qubit matrix on `qubits` (bit m of a local index for qubits[m]).
Matrix embed(const Matrix& local, const std::vector<std::size_t>& qubits, std::size_t n) {
    // dim is the full dimension and ldim the dimension of the local operator; k qubits give a
    // local matrix of ldim * ldim entries.
    const std::size_t dim = std::size_t{1} << n;
    const std::size_t ldim = std::size_t{1} << qubits.size();
    Matrix full(dim * dim, 0.0);
    // Gathers the bits of a full index at the listed qubits into a local index: with qubits {2,
    // 0}, i = 5 has bit 2 set (local bit 0) and bit 0 set (local bit 1), so l = 3.
    auto local_index = [&](std::size_t i) {
        std::size_t l = 0;
        for (std::size_t m = 0; m < qubits.size(); ++m) l |= ((i >> qubits[m]) & 1u) << m;
        return l;
    };
    // mask marks the acted-on qubits; every other bit must be equal in row and column for an entry
    // to be non-zero.
    std::size_t mask = 0;
    for (const std::size_t q : qubits) mask |= std::size_t{1} << q;
    for (std::size_t r = 0; r < dim; ++r)
        for (std::size_t c = 0; c < dim; ++c)
            if ((r & ~mask) == (c & ~mask)) full[r * dim + c] = local[local_index(r) * ldim + local_index(c)];
    return full;
}

// Goes through at() rather than entries, so the comparison holds whatever order entries uses.
Matrix as_matrix(const DensityMatrix& rho) {
    const std::size_t dim = std::size_t{1} << rho.n_qubits;
    Matrix out(dim * dim);
    for (std::size_t r = 0; r < dim; ++r)
        for (std::size_t c = 0; c < dim; ++c) out[r * dim + c] = rho.at(r, c);
    return out;
}

void expect_close(const DensityMatrix& rho, const Matrix& expected, double tolerance) {
    const Matrix got = as_matrix(rho);
    // ASSERT stops the test on a size mismatch before the loop indexes past the shorter vector.
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_LT(std::abs(got[i] - expected[i]), tolerance) << "entry " << i;
}

// Entries have independent standard-normal real and imaginary parts; the result is neither unitary
// nor normalised.
Matrix random_matrix(std::size_t dim, std::mt19937& engine) {
    std::normal_distribution<double> normal;
    Matrix m(dim * dim);
    for (Complex& z : m) z = {normal(engine), normal(engine)};
    return m;
}

// Returns k distinct qubits in random order, so the local bit order differs from the qubit order;
// k must not exceed n.
std::vector<std::size_t> random_qubits(std::size_t k, std::size_t n, std::mt19937& engine) {
    std::vector<std::size_t> all(n);
    for (std::size_t i = 0; i < n; ++i) all[i] = i;
    std::shuffle(all.begin(), all.end(), engine);
    return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(k)};
}

// ---- the value operations against the reference ----

struct KrausCase {
    // n is the register width, k the number of qubits the Kraus operators act on, terms how many
    // operators the list holds.
    std::size_t n;
    std::size_t k;
    std::size_t terms;
};

class DensityKraus : public ::testing::TestWithParam<KrausCase> {};

// A random (not necessarily complete) Kraus list on random qubits, in random order, against
// sum K rho K^dagger with full matrices; k = 4 takes the term-by-term path.
TEST_P(DensityKraus, MatchesDenseProducts) {
    const KrausCase c = GetParam();
    // The seed depends only on the case, so each case draws the same start, qubits and operators
    // on every run.
    std::mt19937 engine(static_cast<std::uint32_t>(97 * c.n + 13 * c.k + c.terms));
    const std::size_t dim = std::size_t{1} << c.n;
    DensityMatrix rho = vorn::zero_density_matrix(c.n);
    // A random mixed start: A A^dagger for a random A.
    const Matrix a = random_matrix(dim, engine);
    // A A^dagger is Hermitian and positive but not of unit trace; apply_kraus is linear, so the
    // trace does not matter here.
    const Matrix start = product(a, adjoint(a, dim), dim);
    for (std::size_t r = 0; r < dim; ++r)
        for (std::size_t col = 0; col < dim; ++col) rho.entries[r + dim * col] = start[r * dim + col];
    const std::vector<std::size_t> qubits = random_qubits(c.k, c.n, engine);
    std::vector<Matrix> kraus;
    for (std::size_t t = 0; t < c.terms; ++t) kraus.push_back(random_matrix(std::size_t{1} << c.k, engine));
    Matrix expected(dim * dim, 0.0);
    for (const Matrix& k : kraus) {
        const Matrix full = embed(k, qubits, c.n);
        // Each term is K rho K^dagger with K embedded in the full space; the terms are summed into
        // expected.
        const Matrix term = product(product(full, start, dim), adjoint(full, dim), dim);
        for (std::size_t i = 0; i < expected.size(); ++i) expected[i] += term[i];
    }
    vorn::apply_kraus(rho, qubits, kraus);
    expect_close(rho, expected, 1e-9);
}

// The widths run from one qubit to four, and n from 1 to 5, so the operators sit on every share of
// the register.
INSTANTIATE_TEST_SUITE_P(Table, DensityKraus,
                         ::testing::Values(KrausCase{1, 1, 1}, KrausCase{3, 1, 4}, KrausCase{4, 2, 3},
                                           KrausCase{5, 3, 2}, KrausCase{5, 4, 2}));

TEST(DensityValue, ExpvalIsTraceOfPauliTimesRho) {
    // The mixed state 0.5 |+><+| + 0.5 |1><1| on qubit 0, |0> on qubit 1.
    DensityMatrix rho = vorn::zero_density_matrix(2);
    const double r = 0.5;
    rho.entries.assign(16, 0.0);
    // Entry (0,0) is 0.25 from the half-weighted |+><+|, entry (1,1) is 0.25 + 0.5 = 0.75, and the
    // off-diagonal entries are 0.25.
    rho.entries[0 + 4 * 0] = 0.5 * r;
    rho.entries[0 + 4 * 1] = 0.5 * r;
    rho.entries[1 + 4 * 0] = 0.5 * r;
    rho.entries[1 + 4 * 1] = 0.5 * r + 0.5;
    // The last character of the string acts on qubit 0: X there reads 2 Re rho(0,1) = 0.5, and Z
    // reads 0.25 - 0.75 = -0.5.
    EXPECT_NEAR(vorn::expval(rho, "IX"), 0.5, 1e-15);
    EXPECT_NEAR(vorn::expval(rho, "IZ"), -0.5, 1e-15);
    // Qubit 1 is |0>, so adding Z on it leaves -0.5; "iy" shows lowercase is read, and Y on qubit
    // 0 reads the imaginary part, which is 0 here.
    EXPECT_NEAR(vorn::expval(rho, "ZZ"), -0.5, 1e-15);
    EXPECT_NEAR(vorn::expval(rho, "iy"), 0.0, 1e-15);
    EXPECT_NEAR(vorn::expval(rho, "XI"), 0.0, 1e-15);
    expect_error<std::invalid_argument>([&] { vorn::expval(rho, "Z"); },
                                        "expval: Pauli string length must equal the number of qubits");
    expect_error<std::invalid_argument>([&] { vorn::expval(rho, "QZ"); },
                                        "expval: invalid Pauli character 'Q'");
}

TEST(DensityValue, RefusesBadOperations) {
    DensityMatrix rho = vorn::zero_density_matrix(2);
    expect_error<std::out_of_range>([&] { vorn::apply_unitary(rho, {2}, Matrix(4)); },
                                    "simulate: qubit 2 is outside the 2-qubit density matrix");
    expect_error<std::invalid_argument>(
        [&] {
            vorn::apply_unitary(rho, {1, 1}, Matrix(16));
        },
        "simulate: qubit 1 is listed twice in one operation");
    expect_error<std::invalid_argument>(
        [&] {
            vorn::apply_kraus(rho, {0}, {Matrix(4), Matrix(3)});
        },
        "simulate: an operation on 1 qubits needs matrices of 4 entries, got 3");
    // Every refusal above leaves rho untouched: it is still |00><00|.
    EXPECT_EQ(rho.entries[0], Complex(1.0));
    expect_error<std::invalid_argument>(
        [] { vorn::zero_density_matrix(13); },
        "simulate: the density-matrix method runs circuits of at most 12 qubits (it holds 16 * 4^n bytes); "
        "this one has 13: use method 'trajectory' for wider noisy circuits");
}

// ---- circuits ----

// Random circuits of many kinds, a block among them: the density matrix is |psi><psi| of the state
// vector's final state.
TEST(DensityCircuit, PureCircuitsGiveTheOuterProductOfTheStateVector) {
    for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
        std::mt19937 engine(seed);
        std::uniform_real_distribution<double> angle(-3.0, 3.0);
        const std::size_t n = 4;
        Circuit block(2);
        block.h(0);
        block.crz(0, 1, angle(engine));
        Circuit c(n);
        for (int layer = 0; layer < 6; ++layer) {
            // Four distinct random qubits per layer; the block is placed on q[3], q[0], in that
            // order, which exercises the mapping of its qubits.
            const std::vector<std::size_t> q = random_qubits(4, n, engine);
            c.u(q[0], angle(engine), angle(engine), angle(engine));
            c.cx(q[1], q[2]);
            c.ccx(q[0], q[1], q[3]);
            c.rzz(q[2], q[3], angle(engine));
            c.t(q[1]);
            c.append(block, {q[3], q[0]}, "b");
        }
        c.c3sqrtx(0, 1, 2, 3);
        // These measurements do not collapse, so the density matrix stays pure and equals the
        // outer product below.
        c.measure_all();
        const vorn::State psi = vorn::run(c);
        const auto sim = vorn::simulate(c, Method::DensityMatrix);
        ASSERT_NE(sim->density_matrix(), nullptr);
        const std::size_t dim = psi.amplitudes.size();
        Matrix expected(dim * dim);
        for (std::size_t r = 0; r < dim; ++r)
            for (std::size_t col = 0; col < dim; ++col)
                expected[r * dim + col] = psi.amplitudes[r] * std::conj(psi.amplitudes[col]);
        expect_close(*sim->density_matrix(), expected, 1e-12);
        EXPECT_NEAR(sim->expval("XZYI"), vorn::expval(psi, "XZYI"), 1e-12);
    }
}

// Keys are the register values a shot reads; the same seed gives the same tally.
std::map<std::vector<int>, int> tally(const vorn::Simulation& sim, std::size_t shots, std::uint32_t seed) {
    std::mt19937 engine(seed);
    std::map<std::vector<int>, int> counts;
    for (std::size_t i = 0; i < shots; ++i) ++counts[sim.sample(engine)];
    return counts;
}

TEST(DensityCircuit, MeasurementsReadTheFinalStateUnlessTheyCollapse) {
    Circuit c(1);
    c.x(0);
    c.measure(0, 0);
    c.x(0);
    const auto deferred = vorn::simulate(c, Method::DensityMatrix);
    // Deferred, the measurement reads the state after the second x, which is |0>; with collapse it
    // reads the 1 held at that point.
    EXPECT_EQ(tally(*deferred, 50, 1), (std::map<std::vector<int>, int>{{{0}, 50}}));
    c.set_measurements_collapse(true);
    const auto in_place = vorn::simulate(c, Method::DensityMatrix);
    EXPECT_EQ(tally(*in_place, 50, 1), (std::map<std::vector<int>, int>{{{1}, 50}}));
    // Either way the final state is |0><0|.
    EXPECT_NEAR(std::abs(in_place->density_matrix()->at(0, 0) - 1.0), 0.0, 1e-15);
}

// A feed-forward that makes two measured qubits agree, and a reset that forgets a superposition:
// the register and the averaged final state are exact.
TEST(DensityCircuit, ResetsAndConditionsAreCarriedExactly) {
    Circuit flip(1);
    flip.x(0);
    Circuit c(3);
    c.h(0);
    c.measure(0, 0);
    // Bit 0 conditions a flip of qubit 1, so qubit 1 ends equal to qubit 0; qubit 2 is reset to
    // |0> after its Hadamard.
    c.conditioned({0}, 1, flip, {1});
    c.h(2);
    c.reset(2);
    c.measure(1, 1);
    c.measure(2, 2);
    const auto sim = vorn::simulate(c, Method::DensityMatrix);
    EXPECT_EQ(sim->name(), "density matrix");
    const DensityMatrix& rho = *sim->density_matrix();
    const std::vector<double> p = vorn::probabilities(rho);
    // Index bit m is qubit m: i = 0 is all zeros and i = 3 is qubits 0 and 1 set, each with
    // probability 0.5.
    for (std::size_t i = 0; i < 8; ++i) EXPECT_NEAR(p[i], (i == 0 || i == 3) ? 0.5 : 0.0, 1e-15) << i;
    // Measured where it stands, qubit 0 lost its coherence with qubit 1.
    EXPECT_NEAR(std::abs(rho.at(0, 3)), 0.0, 1e-15);
    // Qubits 0 and 1 always agree, so Z on both reads 1.
    EXPECT_NEAR(sim->expval("IZZ"), 1.0, 1e-15);
    const auto counts = tally(*sim, 400, 5);
    ASSERT_EQ(counts.size(), 2u);
    // Register values list bits 0, 1, 2; 400 shots split about evenly between the two outcomes, so
    // each clears 150.
    EXPECT_GT(counts.at({0, 0, 0}), 150);
    EXPECT_GT(counts.at({1, 1, 0}), 150);
}

// Amplitude damping leaves |1> with 0.7; the measurement's readout error turns half of the 1s into
// 0s, and the correction that reads the flipped bit acts on the branches exactly.
TEST(DensityCircuit, ChannelsAndReadoutErrorsActWhereTheyStand) {
    Circuit flip(1);
    flip.x(0);
    Circuit c(1);
    c.x(0);
    c.noise(vorn::Channel::amplitude_damping(0.3), {0});
    c.measure(0, 0);
    c.readout_error(vorn::ReadoutError(0.0, 0.5), 0, 0);
    c.conditioned({0}, 0, flip, {0});
    const auto sim = vorn::simulate(c, Method::DensityMatrix);
    // Read 0: 0.3 (was 0, flipped to 1) + 0.35 (was 1, flipped to 0); read 1: 0.35 (stays 1).
    const std::vector<double> p = vorn::probabilities(*sim->density_matrix());
    EXPECT_NEAR(p[0], 0.35, 1e-15);
    EXPECT_NEAR(p[1], 0.65, 1e-15);
    // Z reads p[0] - p[1] = 0.35 - 0.65 = -0.3.
    EXPECT_NEAR(sim->expval("Z"), -0.3, 1e-15);
    const auto counts = tally(*sim, 2000, 3);
    // The register holds the read bit, 0 with probability 0.3 + 0.35 = 0.65, not the corrected
    // qubit.
    EXPECT_NEAR(counts.at({0}) / 2000.0, 0.65, 0.05);
}

TEST(DensityCircuit, RefusesWideCircuitsAndIsNeverChosen) {
    Circuit wide(13);
    wide.h(0);
    expect_error<std::invalid_argument>(
        [&] { vorn::simulate(wide, Method::DensityMatrix); },
        "simulate: the density-matrix method runs circuits of at most 12 qubits (it holds 16 * 4^n bytes); "
        "this one has 13: use method 'trajectory' for wider noisy circuits");
    Circuit c(1);
    c.t(0);
    // A noiseless circuit is given the state-vector method, which keeps no density matrix.
    EXPECT_EQ(vorn::chosen_method(c), Method::StateVector);
    EXPECT_EQ(vorn::simulate(c, Method::StateVector)->density_matrix(), nullptr);
}

// A NaN that reaches the branches (here past the lowering, which would refuse it) weighs nothing
// either way at a readout error, so every branch is dropped: refused, never read as a state.
TEST(DensityCircuit, RefusesAnEnsembleThatLostEveryBranch) {
    Circuit c(1);
    c.rx(0, std::numeric_limits<double>::quiet_NaN());
    c.measure(0, 0);
    // The readout error draws the branches apart after a measurement of the NaN state.
    c.readout_error(vorn::ReadoutError(0.5, 0.1), 0, 0);
    c.x(0);
    expect_error<std::invalid_argument>(
        [&] { vorn::internal::density_backend(vorn::internal::lower_for_simulation(c)); },
        "simulate: the density matrix lost its whole trace (a number that is not finite reached it), so it "
        "holds no state to draw from");
}

// Equal seeds give equal shots, and a table is the successive single draws.
TEST(DensityCircuit, SampleManyIsSuccessiveSamples) {
    Circuit c(2);
    c.ry(0, 1.1);
    c.cx(0, 1);
    c.ry(1, 0.4);
    c.measure_all();
    const auto sim = vorn::simulate(c, Method::DensityMatrix);
    std::mt19937 a(9);
    std::mt19937 b(9);
    // The table is flat, one byte per register bit and two per shot, so shot k lies at entries 2k
    // and 2k + 1.
    const std::vector<std::uint8_t> table = sim->sample_many(a, 30);
    for (std::size_t k = 0; k < 30; ++k) {
        const std::vector<int> one = sim->sample(b);
        EXPECT_EQ(std::vector<int>(table.begin() + 2 * k, table.begin() + 2 * k + 2), one);
    }
    // Equal next draws show the table took exactly as many draws from the engine as the 30 single
    // samples.
    EXPECT_EQ(a(), b());
}

}  // namespace
