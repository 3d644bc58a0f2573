// Many shots from one simulation: the table must equal successive single shots bit for bit and
// leave the engine where they would.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "simulation/born_table.h"
#include "simulation/engines.h"
#include "vorn/circuit.h"
#include "vorn/simulation.h"
#include "vorn/statevector.h"

namespace {

using vorn::Circuit;
using vorn::Method;
using vorn::State;
using cplx = std::complex<double>;

// The walk measure() performs, for a given draw r.
std::size_t walked_index(const State& s, double r) {
    double sum = 0.0;
    for (std::size_t i = 0; i < s.amplitudes.size(); ++i) {
        sum +=
            s.amplitudes[i].real() * s.amplitudes[i].real() + s.amplitudes[i].imag() * s.amplitudes[i].imag();
        if (sum > r) return i;
    }
    return s.amplitudes.size() - 1;
}

// ---------------------------------------------------------------------------------------------
// The search over the running sums

// States whose sums have ties, a short or long norm, a trailing zero, NaN or infinity; each is
// probed at every running sum, at its neighbours and at both ends of [0, 1).
TEST(BornTable, FindsTheIndexTheWalkReturns) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double h = 0.7071067811865475;
    const std::vector<std::vector<cplx>> states = {
        {1.0},
        {h, h},
        {h, h, 0.0, 0.0},               // the norm rounds short of 1: r near 1 lands on the zero tail
        {0.6, 0.0, 0.0, cplx(0, 0.8)},  // a run of equal sums
        {0.0, 1.0},
        {0.5, 0.5},            // norm 0.5: most draws fall past the end
        {0.8, 0.8},            // norm 1.28
        {nan, 1.0},            // no comparison with NaN passes
        {0.6, nan, 0.8, 0.0},  // searchable up to the NaN only
        {0.0, inf, 0.5},
        {0.5, 0.5, 0.5, 0.5, 0.0, 0.0, 0.0, 0.0},
        std::vector<cplx>(64, 0.125),  // eight guide buckets, sums exactly on their edges
    };
    for (std::size_t case_index = 0; case_index < states.size(); ++case_index) {
        const std::vector<cplx>& amplitudes = states[case_index];
        const State s{amplitudes};
        const vorn::internal::BornTable table(s);
        std::vector<double> draws = {0x1p-64, 0.9999999999999999};
        for (int k = 0; k < 16; ++k) {  // every bucket edge of the guide, and its neighbours
            const double edge = k / 16.0;
            draws.insert(draws.end(), {edge, std::nextafter(edge, 0.0), std::nextafter(edge, 2.0)});
        }
        double sum = 0.0;
        for (const cplx& a : amplitudes) {
            sum += a.real() * a.real() + a.imag() * a.imag();
            draws.insert(draws.end(), {sum, std::nextafter(sum, 0.0), std::nextafter(sum, 2.0)});
        }
        for (double r : draws) {
            if (!(r >= 0.0 && r < 1.0)) continue;
            EXPECT_EQ(table.find(r), walked_index(s, r)) << "state " << case_index << ", r = " << r;
        }
    }
}

TEST(BornTable, RefusesAStateWithoutAmplitudes) {
    EXPECT_THROW(vorn::internal::BornTable(State{}), std::invalid_argument);
}

// ---------------------------------------------------------------------------------------------
// Tables of shots against successive single shots

// Scattered measurements: a repeated classical bit (the later one wins), an unmeasured bit, a
// qubit read twice.
Circuit non_clifford(std::size_t n) {
    Circuit c(n);
    for (std::size_t q = 0; q < n; ++q) {
        c.h(q);
        c.t(q);
        c.ry(q, 0.3 + 0.2 * static_cast<double>(q));
    }
    for (std::size_t q = 0; q + 1 < n; ++q) c.cx(q, q + 1);
    c.measure(0, 0);
    for (std::size_t q = 0; q < n; ++q) c.measure(q, q + 1);
    c.measure(n - 1, 0);
    c.measure(1, n + 2);
    return c;
}

Circuit clifford() {
    Circuit c(4);
    c.h(0);
    c.cx(0, 1);
    c.h(2);
    c.s(2);
    c.h(2);
    c.x(3);
    c.measure_all();
    c.measure(0, 5);  // bit 4 stays unmeasured
    return c;
}

struct ShotCase {
    std::string name;
    Circuit circuit;
    Method method;
};

std::vector<ShotCase> shot_cases() {
    Circuit no_clbits(3);
    no_clbits.h(0);
    no_clbits.t(0);
    return {
        {"non-Clifford, 6 qubits", non_clifford(6), Method::StateVector},
        {"non-Clifford, 11 qubits", non_clifford(11), Method::Auto},
        {"Clifford on the state vector", clifford(), Method::StateVector},
        {"Clifford on the tableau", clifford(), Method::Stabilizer},
        {"no classical bits", no_clbits, Method::StateVector},
    };
}

TEST(SampleMany, RowsAndEngineMatchSuccessiveShots) {
    const std::vector<std::uint32_t> seeds = {0, 1, 7, 2026, 4294967295u};
    const std::vector<std::size_t> shot_counts = {1, 2, 3, 257, 2000};
    for (const ShotCase& c : shot_cases()) {
        const auto sim = vorn::simulate(c.circuit, c.method);
        const std::size_t width = sim->n_clbits();
        ASSERT_EQ(width, c.circuit.n_clbits()) << c.name;
        for (std::uint32_t seed : seeds) {
            for (std::size_t shots : shot_counts) {
                std::mt19937 engine(seed), reference(seed);
                const std::vector<std::uint8_t> rows = sim->sample_many(engine, shots);
                ASSERT_EQ(rows.size(), shots * width) << c.name;
                for (std::size_t k = 0; k < shots; ++k) {
                    const std::vector<int> shot = sim->sample(reference);
                    const std::vector<int> row(rows.begin() + k * width, rows.begin() + (k + 1) * width);
                    ASSERT_EQ(row, shot)
                        << c.name << ", seed " << seed << ", shots " << shots << ", row " << k;
                }
                EXPECT_EQ(engine, reference) << c.name << ", seed " << seed << ", shots " << shots;
            }
        }
    }
}

// Packed keys are the rows bit for bit (classical bit b at bit b), for measurements in any order
// as for qubit q into bit q, and the engine ends where the rows leave it.
TEST(SampleKeys, PackTheRowsOfSampleMany) {
    std::vector<ShotCase> cases = shot_cases();
    Circuit same_numbers(7);
    for (std::size_t q = 0; q < 7; ++q) same_numbers.ry(q, 0.4 + 0.1 * static_cast<double>(q));
    same_numbers.measure_all();
    cases.push_back({"qubit q into bit q", same_numbers, Method::StateVector});
    for (const ShotCase& c : cases) {
        const auto sim = vorn::simulate(c.circuit, c.method);
        const std::size_t width = sim->n_clbits();
        for (std::size_t shots : {1, 2, 700}) {
            std::mt19937 engine(11), reference(11);
            const std::vector<std::uint64_t> keys = sim->sample_keys(engine, shots);
            const std::vector<std::uint8_t> rows = sim->sample_many(reference, shots);
            ASSERT_EQ(keys.size(), shots) << c.name;
            for (std::size_t k = 0; k < shots; ++k) {
                std::uint64_t packed = 0;
                for (std::size_t b = 0; b < width; ++b) packed |= std::uint64_t{rows[k * width + b]} << b;
                ASSERT_EQ(keys[k], packed) << c.name << ", shots " << shots << ", row " << k;
            }
            EXPECT_EQ(engine, reference) << c.name;
        }
    }
    Circuit wide(1);
    wide.measure(0, 64);
    std::mt19937 engine(1);
    EXPECT_THROW(vorn::simulate(wide, Method::StateVector)->sample_keys(engine, 2), std::invalid_argument);
}

// Tables drawn one after another continue the same sequence of shots as one larger table.
TEST(SampleMany, ConsecutiveTablesContinueOneSequence) {
    const auto sim = vorn::simulate(non_clifford(8), Method::StateVector);
    std::mt19937 whole(5), parts(5);
    const std::vector<std::uint8_t> all = sim->sample_many(whole, 300);
    std::vector<std::uint8_t> joined;
    for (std::size_t shots : {1, 99, 200}) {
        const std::vector<std::uint8_t> part = sim->sample_many(parts, shots);
        joined.insert(joined.end(), part.begin(), part.end());
    }
    EXPECT_EQ(joined, all);
    EXPECT_EQ(parts, whole);
}

TEST(SampleMany, ZeroShotsAndOversizedTables) {
    const Circuit c = non_clifford(3);
    for (Method method : {Method::StateVector, Method::Stabilizer}) {
        const auto sim = vorn::simulate(method == Method::Stabilizer ? clifford() : c, method);
        std::mt19937 engine(3);
        const std::mt19937 untouched = engine;
        EXPECT_TRUE(sim->sample_many(engine, 0).empty());
        EXPECT_EQ(engine, untouched);
        EXPECT_THROW(sim->sample_many(engine, std::numeric_limits<std::size_t>::max()), std::length_error);
    }
    std::mt19937 engine(3);
    try {
        vorn::sample_many(c, engine, 0, Method::Auto);
        ADD_FAILURE() << "zero shots accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), "sample_many: shots must be at least 1");
    }
    EXPECT_EQ(engine, std::mt19937(3));
}

TEST(SampleMany, CircuitLevelDrawsFromOneSimulation) {
    const Circuit c = non_clifford(5);
    std::mt19937 engine(9), reference(9);
    const std::vector<std::uint8_t> rows = vorn::sample_many(c, engine, 50, Method::Auto);
    EXPECT_EQ(rows, vorn::simulate(c, Method::Auto)->sample_many(reference, 50));
    EXPECT_EQ(engine, reference);
}

// A back end that overrides only the required members still gets a width and tables.
class CountingSimulation final : public vorn::Simulation {
public:
    std::string_view name() const override { return "counting"; }
    std::vector<int> sample(std::mt19937& engine) const override {
        const std::uint32_t v = engine();
        return {static_cast<int>(v & 1u), static_cast<int>((v >> 1) & 1u), 1};
    }
    double expval(const std::string&) const override { return 0.0; }
};

TEST(SampleMany, DefaultsServeABackEndWithoutOverrides) {
    const CountingSimulation sim;
    EXPECT_EQ(sim.n_clbits(), 3u);
    std::mt19937 engine(4), reference(4);
    const std::vector<std::uint8_t> rows = sim.sample_many(engine, 10);
    ASSERT_EQ(rows.size(), 30u);
    for (std::size_t k = 0; k < 10; ++k) {
        const std::uint32_t v = reference();
        EXPECT_EQ(rows[3 * k], v & 1u);
        EXPECT_EQ(rows[3 * k + 1], (v >> 1) & 1u);
        EXPECT_EQ(rows[3 * k + 2], 1u);
    }
    EXPECT_EQ(engine, reference);
}

}  // namespace
