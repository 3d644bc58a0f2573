/*
 * Tests for state measurement and Pauli expectation values, for the stabilizer and state-vector
 * back ends, for automatic method choice, and for the stepper and probes. Results are checked
 * against references built in this file: a dense Pauli product applied to a copied state, and a
 * walk over running probabilities. How many outputs a call takes from a std::mt19937 is pinned by
 * comparing the engine with a copy advanced by a known count. Error cases use expect_error to
 * check both the exception type and the exact message text, so changing a message or the order of
 * checks breaks these tests.
 */
#include "vorn/simulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "simulation/engines.h"
#include "test_support.h"
#include "vorn/circuit.h"
#include "vorn/statevector.h"

namespace {

using vorn::Circuit;
using vorn::Gate;
using vorn::GateKind;
using vorn::Method;
using vorn::State;
using cplx = std::complex<double>;

// The squares of this value sum to just under 1, so exact comparisons against the state-vector
// back end expect 0.9999999999999998 where the stabilizer gives exactly 1.
constexpr double kHalfSqrt2 = 0.7071067811865475;

using vorn::test_support::expect_error;
using vorn::test_support::random_state;

// H then CX gives (|00> + |11>)/sqrt(2). There is no measurement here; callers add their own
// before sampling.
Circuit bell() {
    Circuit c(2);
    c.h(0);
    c.cx(0, 1);
    return c;
}

// Lowercase letters are drawn as often as uppercase ones, so a back end that is case-sensitive
// fails. Each letter takes one engine output, and n = 0 gives the empty string used for zero-qubit
// states.
std::string random_pauli(std::size_t n, std::mt19937& rng) {
    static const char letters[] = "IXYZixyz";
    std::string p(n, 'I');
    for (char& c : p) c = letters[rng() % 8];
    return p;
}

// <psi|P|psi> by applying one 2x2 Pauli matrix per qubit to a copy of the state.
double reference_expval(const State& s, const std::string& pauli) {
    // Character n-1-j acts on qubit j, so the rightmost character is qubit 0. This matches the
    // tests below, where "IZ" on a state with qubit 0 flipped gives -1.
    const std::size_t n = pauli.size();
    std::vector<cplx> v = s.amplitudes;
    for (std::size_t j = 0; j < n; ++j) {
        // toupper lets lowercase letters act like uppercase ones. 'I' matches no branch and leaves
        // the vector unchanged, so it acts as the identity.
        const char c = static_cast<char>(std::toupper(pauli[n - 1 - j]));
        const std::size_t bit = std::size_t{1} << j;
        for (std::size_t k = 0; k < v.size(); ++k) {
            // Each pair (k, k|bit) is visited once, through its lower index, so a swap is never
            // undone by a second visit.
            if (k & bit) continue;
            const cplx a0 = v[k], a1 = v[k | bit];
            if (c == 'X') v[k] = a1, v[k | bit] = a0;
            // Y maps (a0, a1) to (-i*a1, i*a0), the columns of the Pauli Y matrix; Z negates only
            // the component whose bit is set.
            if (c == 'Y') v[k] = cplx(0, -1) * a1, v[k | bit] = cplx(0, 1) * a0;
            if (c == 'Z') v[k | bit] = -a1;
        }
    }
    cplx sum = 0;
    // The sum is the inner product <psi|P psi>. Only its real part is returned, because a Pauli
    // string is Hermitian and the imaginary part is rounding alone.
    for (std::size_t k = 0; k < v.size(); ++k) sum += std::conj(s.amplitudes[k]) * v[k];
    return sum.real();
}

// ---------------------------------------------------------------------------------------------
// Measurement and expectation values of a state

TEST(Measure, DrawsLikeUniformRealDistributionAndConsumesTwoOutputs) {
    // measure must draw r exactly as uniform_real_distribution<double>(0, 1) does and return the
    // first index whose running sum of |a|^2 exceeds r. That distribution fills a 53-bit double
    // from two 32-bit outputs, so each call must advance the engine by exactly two.
    std::mt19937 rng(11);
    const State s = random_state(3, rng);
    for (unsigned seed = 0; seed < 200; ++seed) {
        std::mt19937 engine(seed);
        std::mt19937 reference(seed);
        const double r = std::uniform_real_distribution<double>(0.0, 1.0)(reference);
        // The last index is the fallback when the running sum never exceeds r, the same rule
        // walked_index uses.
        std::size_t expected = s.amplitudes.size() - 1;
        double sum = 0.0;
        for (std::size_t i = 0; i < s.amplitudes.size(); ++i) {
            sum += s.amplitudes[i].real() * s.amplitudes[i].real() +
                   s.amplitudes[i].imag() * s.amplitudes[i].imag();
            if (sum > r) {
                expected = i;
                break;
            }
        }
        ASSERT_EQ(vorn::measure(s, engine), expected) << "seed " << seed;
        std::mt19937 advanced(seed);
        advanced.discard(2);
        ASSERT_EQ(engine, advanced);
    }
}

TEST(Measure, BasisStatesAndShortNorm) {
    std::mt19937 engine(5);
    State zero = vorn::zero_state(4);
    // The zero state's running sum is 1 from index 0, which exceeds any r in [0, 1), so every draw
    // returns 0.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(vorn::measure(zero, engine), 0u);

    State one{{0, 0, 1, 0}};  // qubit 1 set
    EXPECT_EQ(vorn::measure(one, engine), 2u);

    // A total probability below any r falls through to the last index, zero amplitude or not.
    State nothing{{0, 0, 0, 0}};
    // The running sum stays 0 and never exceeds r, because r >= 0, so the walk falls through to
    // index 3.
    EXPECT_EQ(vorn::measure(nothing, engine), 3u);

    EXPECT_EQ(vorn::measure(one), 2u);  // the thread's default engine
}

TEST(Measure, EmptyStateIsRefusedWithoutDrawing) {
    std::mt19937 engine(3);
    const std::mt19937 before = engine;
    // The empty state is refused before any draw: the engine must still equal its copy afterwards,
    // for the explicit engine and for the default engine alike.
    expect_error<std::invalid_argument>([&] { vorn::measure(State{}, engine); },
                                        "measure: the state has no amplitudes");
    EXPECT_EQ(engine, before);
    expect_error<std::invalid_argument>([&] { vorn::measure(State{}); },
                                        "measure: the state has no amplitudes");
}

// measure and the circuit-level sample each own one engine per thread and never touch the other's.
TEST(DefaultEngines, SeparatePerPurposeAndPerThread) {
    // The two default engines must be distinct objects, or a call to measure would shift the shots
    // drawn by sample.
    std::mt19937& measure_engine = vorn::internal::default_measure_engine();
    std::mt19937& sample_engine = vorn::internal::default_sample_engine();
    ASSERT_NE(&measure_engine, &sample_engine);
    std::mt19937 expected_measure = measure_engine, expected_sample = sample_engine;

    vorn::measure(vorn::zero_state(1));
    // One call to measure advances only the measure engine, and by exactly the two outputs of one
    // double draw.
    expected_measure.discard(2);
    EXPECT_EQ(measure_engine, expected_measure);
    EXPECT_EQ(sample_engine, expected_sample);

    Circuit c(1);
    c.h(0);
    c.measure(0, 0);
    vorn::sample(c, Method::StateVector);
    // A state-vector shot takes one double draw, two outputs, from the sample engine and leaves
    // the measure engine as it was.
    expected_sample.discard(2);
    EXPECT_EQ(measure_engine, expected_measure);
    EXPECT_EQ(sample_engine, expected_sample);

    const std::mt19937* other_thread_engine = nullptr;
    // The default engine is per thread: a new thread must get an engine at a different address.
    std::thread([&] { other_thread_engine = &vorn::internal::default_measure_engine(); }).join();
    EXPECT_NE(other_thread_engine, &measure_engine);
}

TEST(StateExpval, MatchesDensePauliReferenceOnRandomStates) {
    std::mt19937 rng(42);
    // n = 0 covers the empty Pauli string on a one-amplitude state. The tolerance is 1e-12 because
    // the reference applies the Pauli matrices in another order than expval does, so the rounding
    // differs.
    for (std::size_t n = 0; n <= 5; ++n) {
        for (int trial = 0; trial < 20; ++trial) {
            const State s = random_state(n, rng);
            const std::string p = random_pauli(n, rng);
            EXPECT_NEAR(vorn::expval(s, p), reference_expval(s, p), 1e-12) << p;
        }
    }
}

TEST(StateExpval, SmallCases) {
    const State zero1 = vorn::zero_state(1);
    const State plus{{kHalfSqrt2, kHalfSqrt2}};
    EXPECT_EQ(vorn::expval(zero1, "Z"), 1.0);
    EXPECT_EQ(vorn::expval(zero1, "z"), 1.0);
    EXPECT_EQ(vorn::expval(zero1, "X"), 0.0);
    EXPECT_EQ(vorn::expval(zero1, "i"), 1.0);
    EXPECT_NEAR(vorn::expval(plus, "x"), 1.0, 1e-15);
    EXPECT_NEAR(vorn::expval(plus, "Z"), 0.0, 1e-15);
    // With zero qubits the only term is |a0|^2, here 0.6 * 0.6, compared exactly.
    EXPECT_EQ(vorn::expval(State{{cplx(0.6, 0.0)}}, ""), 0.36);  // |a0|^2 for zero qubits

    // Bell state: exact rounding of the ascending sum.
    const State bell_state{{kHalfSqrt2, 0, 0, kHalfSqrt2}};
    EXPECT_EQ(vorn::expval(bell_state, "ZZ"), 0.9999999999999998);
    EXPECT_EQ(vorn::expval(bell_state, "YY"), -0.9999999999999998);

    const vorn::Hamiltonian h{{0.5, "ZZ"}, {-2.0, "XI"}};
    // On |00>, ZZ gives 1 and XI gives 0, so 0.5 * 1 + (-2.0) * 0 = 0.5. The empty Hamiltonian
    // next sums to exactly 0.
    EXPECT_EQ(vorn::expval(vorn::zero_state(2), h), 0.5);
    EXPECT_EQ(vorn::expval(vorn::zero_state(2), vorn::Hamiltonian{}), 0.0);
}

// The checks run in a fixed order: the size must be a power of two, then the string length must
// match, then each character is checked from the rightmost. "ZQZ" therefore reports its length and
// not 'Q'. "Qw" reports 'W', because the offending character is shown in uppercase. An empty state
// fails the size check, since 0 is not a power of two.
TEST(StateExpval, ErrorsInCheckOrder) {
    const State three{{1, 0, 0}};
    const State two_qubits = vorn::zero_state(2);
    const std::string size = "expval: state size is not a power of two";
    const std::string length = "expval: Pauli string length must equal the number of qubits";
    const struct {
        const State* state;
        std::string pauli;
        std::string message;
    } cases[] = {
        {&three, "Z", size},
        {&three, "", size},
        {nullptr, "", size},  // no amplitudes at all
        {&two_qubits, "Z", length},
        {&two_qubits, "ZQZ", length},
        {&two_qubits, "XQ", "expval: invalid Pauli character 'Q'"},
        {&two_qubits, "Qw", "expval: invalid Pauli character 'W'"},  // rightmost checked first
        {&two_qubits, "Z-", "expval: invalid Pauli character '-'"},
    };
    const State empty;
    for (const auto& c : cases) {
        const State& s = c.state ? *c.state : empty;
        expect_error<std::invalid_argument>([&] { vorn::expval(s, c.pauli); }, c.message);
    }
    // A failing term aborts the whole sum.
    expect_error<std::invalid_argument>(
        [&] {
            // The first term is valid and the second has the wrong length. The whole call must
            // throw and return no partial sum.
            vorn::expval(two_qubits, vorn::Hamiltonian{{1.0, "ZZ"}, {1.0, "Z"}});
        },
        length);
}

// ---------------------------------------------------------------------------------------------
// Stabilizer back end

TEST(Stabilizer, RandomOutcomeTakesLowestBitOfOneDraw) {
    Circuit c(1);
    c.h(0);
    c.measure(0, 0);
    // After H, the measurement is random. The stabilizer back end takes one engine output per
    // random outcome and uses its lowest bit.
    const auto sim = vorn::make_stabilizer_simulation(c);
    EXPECT_EQ(sim->name(), "stabilizer");
    for (unsigned seed = 0; seed < 16; ++seed) {
        std::mt19937 engine(seed), reference(seed);
        EXPECT_EQ(sim->sample(engine), std::vector<int>{static_cast<int>(reference() & 1u)});
        EXPECT_EQ(engine, reference);
    }
}

// In the Bell circuit, only the first measurement is random. The second is fixed by the
// correlation and the third repeats a measured qubit, so one output is taken per shot. The X
// circuit is fully determined and must take no output, which is why the engine still equals the
// reference after it.
TEST(Stabilizer, CorrelatedAndDeterminedOutcomesDrawOnlyWhenRandom) {
    Circuit b = bell();
    b.measure(0, 0);
    b.measure(1, 1);
    b.measure(0, 2);  // measured again: reads the cached value, draws nothing
    Circuit x(1);
    x.x(0);
    x.measure(0, 0);
    const auto bell_sim = vorn::make_stabilizer_simulation(b);
    const auto x_sim = vorn::make_stabilizer_simulation(x);
    for (unsigned seed = 0; seed < 16; ++seed) {
        std::mt19937 engine(seed), reference(seed);
        const int bit = static_cast<int>(reference() & 1u);
        EXPECT_EQ(bell_sim->sample(engine), (std::vector<int>{bit, bit, bit}));
        EXPECT_EQ(engine, reference);
        EXPECT_EQ(x_sim->sample(engine), std::vector<int>{1});
        EXPECT_EQ(engine, reference);
    }
}

// The Bell state's stabilizers are XX, ZZ and -YY. ZI anticommutes with XX, so it gives 0. With
// qubit 0 flipped, "IZ" is -1 and "ZI" is +1. "XZ" gives 0 because X on qubit 1 anticommutes with
// that qubit's Z stabilizer.
TEST(Stabilizer, ExactPauliValues) {
    Circuit x(2);
    x.x(0);
    const auto bell_sim = vorn::make_stabilizer_simulation(bell());
    const auto x_sim = vorn::make_stabilizer_simulation(x);
    const struct {
        const vorn::Simulation* sim;
        const char* pauli;
        double value;
    } cases[] = {
        {bell_sim.get(), "ZZ", 1.0},  {bell_sim.get(), "ZI", 0.0},  {bell_sim.get(), "XX", 1.0},
        {bell_sim.get(), "YY", -1.0}, {bell_sim.get(), "yy", -1.0}, {bell_sim.get(), "II", 1.0},
        {x_sim.get(), "IZ", -1.0},    {x_sim.get(), "ZI", 1.0},     {x_sim.get(), "XZ", 0.0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.sim->expval(c.pauli), c.value) << c.pauli;
    // A zero-qubit circuit has the empty string as its identity, with value 1.
    EXPECT_EQ(vorn::make_stabilizer_simulation(Circuit(0))->expval(""), 1.0);
}

TEST(Stabilizer, Errors) {
    const auto bell_sim = vorn::make_stabilizer_simulation(bell());
    // The bad character is reported in uppercase, as in the state-level check.
    expect_error<std::invalid_argument>([&] { bell_sim->expval("Zq"); },
                                        "expval: invalid Pauli character 'Q'");
    expect_error<std::invalid_argument>([&] { bell_sim->expval("Z"); },
                                        "expval: Pauli string length must equal the number of qubits");

    const std::string non_clifford = "stabilizer backend: non-Clifford gate encountered";
    Circuit with_t(1);
    with_t.h(0);
    with_t.t(0);
    Circuit rx_inside(1);
    // The gate is refused by its kind, not by its angle: rx(0) is the identity, yet it still
    // counts as non-Clifford, here inside a block.
    rx_inside.rx(0, 0.0);
    Circuit outer(2);
    outer.h(0);
    outer.append(rx_inside, {1}, "r");
    Circuit unknown_kind(1);
    // Kind 40 is no kind that the builder makes. It must still be refused with the same
    // non-Clifford message, not skipped.
    unknown_kind.add(Gate{static_cast<GateKind>(40), {0}, "", nullptr, 0, {}});
    for (const Circuit* c : {&with_t, &outer, &unknown_kind}) {
        expect_error<std::invalid_argument>([&] { vorn::make_stabilizer_simulation(*c); }, non_clifford);
    }
}

// Records that Circuit::add accepts but the builder never makes.
TEST(Stabilizer, RefusesHandBuiltRecordsThatBreakInvariants) {
    // Each record breaks one rule the builder keeps: a block without a sub-circuit, a block with
    // fewer qubits than its sub-circuit, or a gate with too few qubits. The measure case carries
    // the "simulate:" prefix, the prefix also used by the register check that both back ends
    // share.
    Circuit inner(2);
    inner.cx(0, 1);
    auto sub = std::make_shared<const Circuit>(inner);
    const struct {
        Gate gate;
        std::string message;
    } cases[] = {
        {Gate{GateKind::block, {0}, "b", nullptr, 0, {}}, "stabilizer backend: block 'b' has no sub-circuit"},
        {Gate{GateKind::block, {2}, "b", sub, 0, {}},
         "stabilizer backend: block 'b' lists 1 qubits but its sub-circuit has 2"},
        {Gate{GateKind::cx, {1}, "", nullptr, 0, {}}, "stabilizer backend: a cx gate needs 2 qubits, got 1"},
        {Gate{GateKind::h, {}, "", nullptr, 0, {}}, "stabilizer backend: a h gate needs 1 qubits, got 0"},
        {Gate{GateKind::measure, {}, "", nullptr, 0, {}}, "simulate: a measure gate needs 1 qubits, got 0"},
    };
    for (const auto& c : cases) {
        Circuit circuit(3);
        circuit.add(c.gate);
        expect_error<std::invalid_argument>([&] { vorn::make_stabilizer_simulation(circuit); }, c.message);
    }

    // A block that contains itself (only a hand-made cycle can) is neither Clifford nor followed.
    Circuit loop(1);
    // The aliasing shared_ptr has no owner and points at loop itself. The block therefore refers
    // to its own circuit without any reference count, and loop must outlive every use of the
    // record.
    loop.add(Gate{GateKind::block,
                  {0},
                  "loop",
                  std::shared_ptr<const Circuit>(std::shared_ptr<const Circuit>(), &loop),
                  0,
                  {}});
    EXPECT_FALSE(vorn::is_clifford(loop));
    expect_error<std::invalid_argument>([&] { vorn::make_stabilizer_simulation(loop); },
                                        "stabilizer backend: block 'loop' contains itself");

    // Entries beyond the sub-circuit's width are ignored, as the state-vector runner ignores them.
    Circuit wide(3);
    wide.x(0);
    // The sub-circuit's cx acts on outer qubits 0 and 1, so x(0) followed by it sets qubits 0 and
    // 1. ZZZ is then (-1)(-1)(+1) = 1, and IZI reads qubit 1 as -1.
    wide.add(Gate{GateKind::block, {0, 1, 2}, "b", sub, 0, {}});
    EXPECT_EQ(vorn::make_stabilizer_simulation(wide)->expval("ZZZ"), 1.0);
    EXPECT_EQ(vorn::make_stabilizer_simulation(wide)->expval("IZI"), -1.0);
}

TEST(BothBackends, RefuseMeasurementOutsideRegister) {
    Circuit c(1);
    // This measure grows the register to two bits. The record added next names bit 2 without
    // growing it, and both factories must refuse it with the same message.
    c.measure(0, 1);                                          // register of 2 bits
    c.add(Gate{GateKind::measure, {0}, "", nullptr, 2, {}});  // stored by hand, not grown
    const std::string message =
        "simulate: measurement into classical bit 2 is outside the 2-bit classical register";
    expect_error<std::invalid_argument>([&] { vorn::make_stabilizer_simulation(c); }, message);
    expect_error<std::invalid_argument>([&] { vorn::make_statevector_simulation(c); }, message);
}

TEST(Stabilizer, LargeGhzShotsAreAllEqual) {
    // A 300-qubit GHZ state is far beyond any state vector, so this exercises the tableau alone.
    // Every shot must be all zeros or all ones. With seed 1, the eight shots must include both
    // outcomes.
    const std::size_t n = 300;
    Circuit c(n);
    c.h(0);
    for (std::size_t q = 1; q < n; ++q) c.cx(q - 1, q);
    c.measure_all();
    const auto sim = vorn::make_stabilizer_simulation(c);
    std::mt19937 engine(1);
    int ones = 0;
    for (int shot = 0; shot < 8; ++shot) {
        const std::vector<int> bits = sim->sample(engine);
        ASSERT_EQ(bits, std::vector<int>(n, bits[0]));
        ones += bits[0];
    }
    EXPECT_GT(ones, 0);
    EXPECT_LT(ones, 8);
    // X on every qubit stabilizes the GHZ state. ZZ on the two rightmost characters, qubits 0 and
    // 1, gives 1. A single Z on qubit n-1 anticommutes with the X-string, so it gives 0.
    EXPECT_EQ(sim->expval(std::string(n, 'X')), 1.0);
    EXPECT_EQ(sim->expval(std::string(n - 2, 'I') + "ZZ"), 1.0);
    EXPECT_EQ(sim->expval("Z" + std::string(n - 1, 'I')), 0.0);
}

// ---------------------------------------------------------------------------------------------
// Stabilizer against the state vector on random Clifford circuits

void add_random_clifford(Circuit& c, std::size_t n_gates, std::mt19937& rng, int depth) {
    // choice 0 to 8 adds a one-qubit gate, 9 to 17 a two-qubit gate on distinct qubits, 18 a
    // barrier and a probe, and 19 a two-qubit block of four random gates. Blocks nest at most two
    // deep, and at depth 2 a 19 adds nothing. With one qubit, every choice falls to the one-qubit
    // branch, so the loops that redraw b always meet n >= 2.
    const std::size_t n = c.n_qubits();
    static const GateKind one[] = {GateKind::h, GateKind::x, GateKind::y,
                                   GateKind::z, GateKind::s, GateKind::sdg};
    static const GateKind two[] = {GateKind::cx, GateKind::cy, GateKind::cz, GateKind::swap};
    for (std::size_t g = 0; g < n_gates; ++g) {
        const unsigned choice = rng() % 20;
        const std::size_t a = rng() % n;
        std::size_t b = rng() % n;
        if (choice < 9 || n == 1) {
            c.add(Gate{one[rng() % 6], {a}, "", nullptr, 0, {}});
        } else if (choice < 18) {
            while (b == a) b = rng() % n;
            c.add(Gate{two[rng() % 4], {a, b}, "", nullptr, 0, {}});
        } else if (choice == 18) {
            c.barrier();
            c.probe();
        } else if (depth < 2 && n >= 2) {
            Circuit inner(2);
            add_random_clifford(inner, 4, rng, depth + 1);
            while (b == a) b = rng() % n;
            c.append(inner, {a, b}, "blk");
        }
    }
}

// pairs records (qubit, classical bit) in program order. It is used to check that a qubit measured
// twice gives equal bits, and that each shot's outcome has nonzero probability in the final state.
// This holds because all measurements come after the gates.
TEST(StabilizerReference, ExpvalAndShotsAgreeWithStateVector) {
    std::mt19937 rng(2024);
    for (int trial = 0; trial < 60; ++trial) {
        const std::size_t n = 1 + rng() % 5;
        Circuit c(n);
        add_random_clifford(c, 5 + rng() % 30, rng, 0);
        // Every qubit measured, some twice into a second bit, in a shuffled order.
        std::vector<std::size_t> order(n);
        for (std::size_t q = 0; q < n; ++q) order[q] = q;
        std::shuffle(order.begin(), order.end(), rng);
        std::size_t clbit = 0;
        std::vector<std::pair<std::size_t, std::size_t>> pairs;
        for (std::size_t q : order) {
            c.measure(q, clbit);
            pairs.emplace_back(q, clbit++);
            if (rng() % 3 == 0) {
                c.measure(q, clbit);
                pairs.emplace_back(q, clbit++);
            }
        }
        const auto stab = vorn::make_stabilizer_simulation(c);
        const auto sv = vorn::make_statevector_simulation(c);
        const State final_state = vorn::run(c);

        for (int k = 0; k < 20; ++k) {
            const std::string p = random_pauli(n, rng);
            const double exact = stab->expval(p);
            // Stabilizer expectation values of Pauli strings can only be exactly -1, 0 or 1; the
            // state vector is compared within 1e-9.
            EXPECT_TRUE(exact == 1.0 || exact == 0.0 || exact == -1.0) << exact;
            EXPECT_NEAR(exact, sv->expval(p), 1e-9) << "trial " << trial << " pauli " << p;
        }
        std::mt19937 engine(trial);
        for (int shot = 0; shot < 10; ++shot) {
            const std::vector<int> bits = stab->sample(engine);
            ASSERT_EQ(bits.size(), clbit);
            std::map<std::size_t, int> value;
            for (const auto& [q, b] : pairs) {
                if (value.count(q)) {
                    ASSERT_EQ(value[q], bits[b]);
                }
                value[q] = bits[b];
            }
            double probability = 0.0;
            for (std::size_t i = 0; i < final_state.amplitudes.size(); ++i) {
                bool consistent = true;
                for (const auto& [q, v] : value)
                    consistent = consistent && static_cast<int>((i >> q) & 1u) == v;
                if (consistent) probability += std::norm(final_state.amplitudes[i]);
            }
            EXPECT_GT(probability, 1e-9) << "trial " << trial << " shot " << shot;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// State-vector back end

TEST(StateVectorBackend, Registers) {
    // Each call builds a fresh simulation with a fresh engine, so the results depend only on the
    // circuit and the seed.
    const auto shots_of = [](const Circuit& c, unsigned seed) {
        std::mt19937 engine(seed);
        return vorn::make_statevector_simulation(c)->sample(engine);
    };
    Circuit none(2);
    none.h(0);
    EXPECT_EQ(shots_of(none, 1), std::vector<int>{});
    Circuit unmeasured_bits(1);
    // Measuring into bit 2 makes a three-bit register, and bits 0 and 1, never written, stay 0.
    // The x after the measurement still shows as 1, because this back end reads every measurement
    // from the final state.
    unmeasured_bits.measure(0, 2);
    unmeasured_bits.x(0);  // measurements read the final state, wherever they stand
    EXPECT_EQ(shots_of(unmeasured_bits, 1), (std::vector<int>{0, 0, 1}));

    Circuit to_bit1(1);
    to_bit1.x(0);
    to_bit1.measure(0, 1);
    EXPECT_EQ(shots_of(to_bit1, 1), (std::vector<int>{0, 1}));

    Circuit no_collapse(1);
    no_collapse.x(0);
    no_collapse.measure(0, 0);
    no_collapse.x(0);
    EXPECT_EQ(shots_of(no_collapse, 1), std::vector<int>{0});

    Circuit later_wins(2);  // qubit 0 is 1, qubit 1 is 0
    later_wins.x(0);
    later_wins.measure(0, 0);
    later_wins.measure(1, 0);
    // Both measurements write bit 0, and the one later in program order decides the value,
    // whichever qubit it reads.
    EXPECT_EQ(shots_of(later_wins, 1), std::vector<int>{0});
    Circuit later_wins2(2);
    later_wins2.x(0);
    later_wins2.measure(1, 0);
    later_wins2.measure(0, 0);
    EXPECT_EQ(shots_of(later_wins2, 1), std::vector<int>{1});
}

TEST(StateVectorBackend, OneDrawPerShotKeepsCorrelations) {
    Circuit c = bell();
    c.measure(0, 0);
    c.measure(1, 1);
    const auto sim = vorn::make_statevector_simulation(c);
    EXPECT_EQ(sim->name(), "state vector");
    std::mt19937 engine(9), reference(9);
    int ones = 0;
    for (int shot = 0; shot < 40; ++shot) {
        const std::vector<int> bits = sim->sample(engine);
        ASSERT_EQ(bits[0], bits[1]);
        ones += bits[0];
    }
    // One double draw per shot at two outputs each: 40 shots advance the engine by 80. Both bits
    // come from that single draw, which is why they stay equal.
    reference.discard(80);
    EXPECT_EQ(engine, reference);
    EXPECT_GT(ones, 0);
    EXPECT_LT(ones, 40);
    EXPECT_EQ(sim->expval("ZZ"), 0.9999999999999998);
}

TEST(StateVectorBackend, CollectsOnlyTopLevelMeasurements) {
    Circuit inner(1);
    inner.measure(0, 3);
    Circuit c(2);
    c.measure(1, 0);
    c.append(inner, {0}, "");
    c.measure(0, 1);
    // The inner measurement into bit 3 is not collected and does not widen the register. Only
    // top-level pairs, as (qubit, bit) in program order, give n_clbits = 2.
    const vorn::MeasurementList list = vorn::collect_measurements(c);
    EXPECT_EQ(list.n_clbits, 2u);
    EXPECT_EQ(list.pairs, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 0}, {0, 1}}));
}

// ---------------------------------------------------------------------------------------------
// Method selection and whole-circuit runs

Circuit block_circuit(bool clifford) {
    Circuit inner(2);
    inner.h(0);
    // cz keeps the block Clifford; cp with angle 0.5 does not. The block is placed on qubits {2,
    // 0}.
    if (clifford) {
        inner.cz(0, 1);
    } else {
        inner.cp(0, 1, 0.5);
    }
    Circuit c(3);
    c.append(inner, {2, 0}, "");
    return c;
}

// Measurements, barriers and probes alone leave a circuit Clifford, and an empty circuit goes to
// the stabilizer. rz(0) is judged by kind, and a block without a sub-circuit is not Clifford.
// is_clifford must agree with chosen_method in every case.
TEST(Method, ChosenMethod) {
    Circuit empty(2);
    Circuit non_unitary(2);
    non_unitary.measure(0, 0);
    non_unitary.barrier();
    non_unitary.probe("p");
    Circuit ht(1);
    ht.h(0);
    ht.t(0);
    Circuit rz0(1);
    rz0.rz(0, 0.0);
    Circuit null_block(1);
    null_block.add(Gate{GateKind::block, {0}, "b", nullptr, 0, {}});
    const struct {
        Circuit circuit;
        Method method;
    } cases[] = {
        {empty, Method::Stabilizer},
        {non_unitary, Method::Stabilizer},
        {bell(), Method::Stabilizer},
        {ht, Method::StateVector},
        {rz0, Method::StateVector},
        {block_circuit(true), Method::Stabilizer},
        {block_circuit(false), Method::StateVector},
        {null_block, Method::StateVector},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vorn::chosen_method(c.circuit), c.method);
        EXPECT_EQ(vorn::is_clifford(c.circuit), c.method == Method::Stabilizer);
    }
}

TEST(Method, SimulatePicksBackEndAndReportsErrors) {
    Circuit ht(1);
    ht.h(0);
    ht.t(0);
    EXPECT_EQ(vorn::simulate(ht, Method::Auto)->name(), "state vector");
    EXPECT_EQ(vorn::simulate(bell(), Method::Auto)->name(), "stabilizer");
    EXPECT_EQ(vorn::simulate(bell(), Method::StateVector)->name(), "state vector");
    expect_error<std::invalid_argument>([&] { vorn::simulate(ht, Method::Stabilizer); },
                                        "stabilizer backend requires a Clifford circuit (it contains a "
                                        "non-Clifford gate); use Method::Auto or "
                                        "Method::StateVector");
    // 3 is no Method value; simulate must throw logic_error and not fall back to a back end.
    expect_error<std::logic_error>([&] { vorn::simulate(bell(), static_cast<Method>(3)); },
                                   "simulate: unreachable method");
    // The Hamiltonian form simulates even for an empty list, so the refusal still shows.
    expect_error<std::invalid_argument>(
        [&] { vorn::expval(ht, vorn::Hamiltonian{}, Method::Stabilizer); },
        "stabilizer backend requires a Clifford circuit (it contains a non-Clifford "
        "gate); use Method::Auto or Method::StateVector");
}

TEST(Method, CircuitLevelExpval) {
    EXPECT_EQ(vorn::expval(bell(), "ZZ", Method::Auto), 1.0);
    EXPECT_EQ(vorn::expval(bell(), "ZZ", Method::Stabilizer), 1.0);
    EXPECT_EQ(vorn::expval(bell(), "ZZ", Method::StateVector), 0.9999999999999998);
    const vorn::Hamiltonian h{{0.5, "ZZ"}, {-2.0, "XX"}, {3.0, "ZI"}};
    // On the Bell state, 0.5 * 1 + (-2.0) * 1 + 3.0 * 0 = -1.5, exact on the stabilizer.
    EXPECT_EQ(vorn::expval(bell(), h, Method::Stabilizer), -1.5);
    EXPECT_EQ(vorn::expval(bell(), vorn::Hamiltonian{}, Method::Auto), 0.0);
    expect_error<std::invalid_argument>([&] { vorn::expval(bell(), "Z", Method::Auto); },
                                        "expval: Pauli string length must equal the number of qubits");
}

// The same seed gives different engine use per back end: the stabilizer takes one output per
// random shot, 32 in all, and the state vector takes two per shot, 64 in all. The two shot
// sequences must therefore differ.
TEST(Method, SampleEngineUseDependsOnBackEnd) {
    Circuit c = bell();
    c.measure_all();
    std::mt19937 auto_engine(17), sv_engine(17);
    std::vector<std::vector<int>> auto_shots, sv_shots;
    for (int shot = 0; shot < 32; ++shot) {
        auto_shots.push_back(vorn::sample(c, auto_engine, Method::Auto));
        sv_shots.push_back(vorn::sample(c, sv_engine, Method::StateVector));
    }
    std::mt19937 one_per_shot(17), two_per_shot(17);
    one_per_shot.discard(32);
    two_per_shot.discard(64);
    EXPECT_EQ(auto_engine, one_per_shot);
    EXPECT_EQ(sv_engine, two_per_shot);
    EXPECT_NE(auto_shots, sv_shots);

    Circuit fixed(2);
    fixed.x(1);
    fixed.measure_all();
    // Qubit 1 is set, and measure_all puts qubit q into bit q, so both back ends give {0, 1}
    // whatever the default engine holds.
    EXPECT_EQ(vorn::sample(fixed, Method::Auto), (std::vector<int>{0, 1}));
    EXPECT_EQ(vorn::sample(fixed, Method::StateVector), (std::vector<int>{0, 1}));
}

// ---------------------------------------------------------------------------------------------
// Stepper and probes

TEST(Stepper, StepsSeeksAndResets) {
    Circuit c(2);
    c.h(0);
    c.x(1);
    c.measure(0, 0);
    vorn::Stepper stepper(c);
    // gate_count counts every top-level record, the measurement included. step returns false once
    // all have run.
    EXPECT_EQ(stepper.gate_count(), 3u);
    EXPECT_EQ(stepper.state().amplitudes, vorn::zero_state(2).amplitudes);
    EXPECT_TRUE(stepper.step());
    const State after_one = stepper.state();
    EXPECT_EQ(after_one.amplitudes, (std::vector<cplx>{kHalfSqrt2, kHalfSqrt2, 0, 0}));
    EXPECT_TRUE(stepper.step());
    const State after_two = stepper.state();
    EXPECT_TRUE(stepper.step());
    EXPECT_EQ(stepper.state().amplitudes, after_two.amplitudes);  // the measurement changes nothing
    EXPECT_FALSE(stepper.step());
    EXPECT_EQ(stepper.position(), 3u);

    EXPECT_EQ(stepper.seek(1), 1u);
    EXPECT_EQ(stepper.state().amplitudes, after_one.amplitudes);
    // seek past the end stops at gate_count and returns the position reached. Seeking back to 0
    // gives the zero state again.
    EXPECT_EQ(stepper.seek(100), 3u);
    EXPECT_EQ(stepper.state().amplitudes, after_two.amplitudes);
    EXPECT_EQ(stepper.seek(0), 0u);
    EXPECT_EQ(stepper.state().amplitudes, vorn::zero_state(2).amplitudes);
    stepper.seek(2);
    stepper.reset();
    EXPECT_EQ(stepper.position(), 0u);
    EXPECT_EQ(stepper.state().amplitudes, vorn::zero_state(2).amplitudes);

    c.h(1);  // the stepper holds its own copy
    EXPECT_EQ(stepper.gate_count(), 3u);
}

TEST(Stepper, BlockIsOneStep) {
    Circuit inner(2);
    inner.x(0);
    inner.probe("inside");
    inner.cx(0, 1);
    Circuit c(3);
    c.append(inner, {2, 0}, "");
    vorn::Stepper stepper(c);
    // The whole block is one record and one step. Its x(0) maps to outer qubit 2, and its cx then
    // sets outer qubit 0, giving index 0b101.
    EXPECT_EQ(stepper.gate_count(), 1u);
    EXPECT_TRUE(stepper.step());
    std::vector<cplx> expected(8, 0.0);
    expected[0b101] = 1.0;  // qubits 2 and 0 set
    EXPECT_EQ(stepper.state().amplitudes, expected);
}

// A step that fails must throw before it changes anything: the position stays at 1 and the
// amplitudes stay those after the H. The checks cover qubit counts, angle counts and the
// sub-circuit of a block.
TEST(Stepper, RefusesHandBuiltRecordsWithoutTouchingState) {
    Circuit inner(2);
    inner.cx(0, 1);
    auto sub = std::make_shared<const Circuit>(inner);
    const struct {
        Gate gate;
        std::string message;
    } cases[] = {
        {Gate{GateKind::cx, {0}, "", nullptr, 0, {}}, "stepper: a cx gate needs 2 qubits, got 1"},
        {Gate{GateKind::cswap, {0, 1}, "", nullptr, 0, {}}, "stepper: a cswap gate needs 3 qubits, got 2"},
        {Gate{GateKind::block, {0}, "b", nullptr, 0, {}}, "stepper: block 'b' has no sub-circuit"},
        {Gate{GateKind::block, {0}, "b", sub, 0, {}},
         "stepper: block 'b' lists 1 qubits but its sub-circuit has 2"},
        {Gate{GateKind::rx, {0}, "", nullptr, 0, {}}, "stepper: a rx gate needs 1 angles, got 0"},
        {Gate{GateKind::cu, {0, 1}, "", nullptr, 0, {0.1, 0.2}}, "stepper: a cu gate needs 3 angles, got 2"},
    };
    for (const auto& c : cases) {
        Circuit circuit(3);
        circuit.h(0);
        circuit.add(c.gate);
        vorn::Stepper stepper(circuit);
        ASSERT_TRUE(stepper.step());
        const State before = stepper.state();
        expect_error<std::invalid_argument>([&] { stepper.step(); }, c.message);
        EXPECT_EQ(stepper.position(), 1u);
        EXPECT_EQ(stepper.state().amplitudes, before.amplitudes);
    }
}

TEST(Probes, CapturesInExecutionOrderIncludingBlocks) {
    Circuit c(1);
    c.h(0);
    c.probe("a");
    c.h(0);
    c.probe("b");
    const vorn::ProbeRun run = vorn::run_with_probes(c);
    ASSERT_EQ(run.probes.size(), 2u);
    EXPECT_EQ(run.probes[0].first, "a");
    EXPECT_EQ(run.probes[0].second.amplitudes, (std::vector<cplx>{kHalfSqrt2, kHalfSqrt2}));
    EXPECT_EQ(run.probes[1].first, "b");
    // H twice rounds to 0.9999999999999998 rather than 1. The final state is the state after the
    // last gate, so it equals probe b.
    EXPECT_EQ(run.probes[1].second.amplitudes, (std::vector<cplx>{0.9999999999999998, 0.0}));
    EXPECT_EQ(run.final.amplitudes, run.probes[1].second.amplitudes);

    Circuit inner(1);
    inner.x(0);
    inner.probe("in");
    Circuit outer(2);
    outer.probe("first");
    outer.append(inner, {1}, "");
    outer.probe("last");
    const vorn::ProbeRun nested = vorn::run_with_probes(outer);
    ASSERT_EQ(nested.probes.size(), 3u);
    EXPECT_EQ(nested.probes[0].first, "first");
    EXPECT_EQ(nested.probes[1].first, "in");
    // The probe inside the block is captured in execution order, between the outer probes. It sees
    // outer qubit 1 set by the inner x, index 2.
    EXPECT_EQ(nested.probes[1].second.amplitudes, (std::vector<cplx>{0, 0, 1, 0}));
    EXPECT_EQ(nested.probes[2].first, "last");

    Circuit plain = bell();
    const vorn::ProbeRun without = vorn::run_with_probes(plain);
    EXPECT_TRUE(without.probes.empty());
    // A circuit without probes captures nothing, and its final state must match run exactly.
    EXPECT_EQ(without.final.amplitudes, vorn::run(plain).amplitudes);
}

}  // namespace
