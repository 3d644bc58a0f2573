/*
 * Checks the chunked adjoint backward pass against the walk over the whole state. A random circuit
 * of every gate kind, with each angle its own parameter, is compiled, filled with random values
 * and turned into backward steps and reads. Two random states, psi and lambda, are then carried
 * back once through a single segment that holds all qubits. They are carried back again through
 * segments planned for narrower chunks, and through each instruction-set copy of the loops. Both
 * states must agree to 1e-12 and every read sum to 1e-10.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "circuit/gate_catalog.h"
#include "program/program.h"
#include "simulation/adjoint_loops.h"
#include "simulation/adjoint_steps.h"
#include "vorn/parameterized.h"
#include "vorn/simulation.h"

namespace vorn {
namespace {

// A circuit of every gate kind on random qubits (each angle a parameter of its own), sized so that
// steps of up to five qubits land on low and high qubits alike.
Circuit every_kind(std::size_t n, std::size_t rounds, std::mt19937& rng) {
    // Only catalogue rows of record type gate with at least one qubit are collected, so every kind
    // taken here can be placed on shuffled qubits and undone by the backward pass.
    std::vector<GateKind> kinds;
    for (std::uint32_t k = 0; k < internal::kind_count; ++k) {
        const internal::GateInfo& row = *internal::gate_info(static_cast<GateKind>(k));
        if (row.type == internal::RecordType::gate && row.n_qubits > 0) kinds.push_back(row.kind);
    }
    std::vector<std::size_t> qubits(n);
    for (std::size_t q = 0; q < n; ++q) qubits[q] = q;
    Circuit circuit(n);
    std::size_t next = 0;
    for (std::size_t r = 0; r < rounds; ++r) {
        for (const GateKind kind : kinds) {
            const internal::GateInfo& row = *internal::gate_info(kind);
            // Each gate takes the first n_qubits entries of a fresh shuffle, so its qubits are
            // distinct and land anywhere in the register. n must be at least the widest kind's
            // qubit count, or the assign below would read past the list.
            std::shuffle(qubits.begin(), qubits.end(), rng);
            Gate gate;
            gate.kind = kind;
            gate.qubits.assign(qubits.begin(), qubits.begin() + static_cast<std::ptrdiff_t>(row.n_qubits));
            // The counter `next` runs across all rounds, so names go a0, a1, a2 and so on, and no
            // two angles share a parameter. The 0.0 pushed to params is only a placeholder;
            // `filled` supplies the real values later.
            for (std::size_t a = 0; a < row.n_angles; ++a) {
                std::string name = "a";
                name += std::to_string(next++);
                gate.angle_exprs.push_back(AngleExpr(Parameter(name)));
                gate.params.push_back(0.0);
            }
            circuit.add(std::move(gate));
        }
    }
    return circuit;
}

// The real and imaginary parts are standard normal, and the state is never normalised. Every
// comparison starts both walks from the same copy, so equal inputs are all the test needs.
State random_state(std::size_t n, std::mt19937& rng) {
    std::normal_distribution<double> normal;
    State state = zero_state(n);
    for (auto& a : state.amplitudes) a = {normal(rng), normal(rng)};
    return state;
}

// This is the largest absolute amplitude difference. It indexes b by a's size, so both states must
// be the same width.
double distance(const State& a, const State& b) {
    double worst = 0.0;
    for (std::size_t i = 0; i < a.amplitudes.size(); ++i)
        worst = std::max(worst, std::abs(a.amplitudes[i] - b.amplitudes[i]));
    return worst;
}

// The backward pass cut into chunks of any size, its gates taken ahead of order where they commute,
// leaves both states and every read as the walk over the whole state in gate order does.
TEST(AdjointSteps, ChunkedWalkMatchesTheWholeStateWalk) {
    // A fixed seed makes both the circuit and the states the same on every run, so a failing chunk
    // or read can be reproduced.
    std::mt19937 rng(5);
    const std::size_t n = 12;
    const Circuit circuit = every_kind(n, 3, rng);
    const CompiledCircuit compiled(circuit);
    std::uniform_real_distribution<double> angle(-3.0, 3.0);
    std::vector<double> values(compiled.parameters().size());
    for (double& v : values) v = angle(rng);
    const internal::Program program = compiled.filled(values);
    const std::vector<internal::BackStep> steps = internal::backward_steps(program, compiled.slots());
    const std::size_t reads = internal::backward_reads(program, compiled.slots()).size();
    // There is one read per parameter, because every_kind gives each angle a parameter of its own.
    ASSERT_EQ(reads, values.size());
    const State psi0 = random_state(n, rng), lambda0 = random_state(n, rng);

    State psi_whole = psi0, lambda_whole = lambda0;
    std::vector<double> whole(reads, 0.0);
    // With the chunk width equal to n, the plan must be the single whole-state segment, which
    // serves as the reference for every chunked plan.
    const std::vector<internal::BackSegment> one = internal::plan_back_segments(steps, n, n);
    ASSERT_EQ(one.size(), 1u);
    internal::run_back_segments(psi_whole, lambda_whole, steps, one, n, whole);

    // Every chunk width here is below the 12 qubits, so no segment can hold the whole state and
    // the plan has to split the work.
    for (const std::size_t chunk : {5u, 6u, 8u, 11u}) {
        const std::vector<internal::BackSegment> segments = internal::plan_back_segments(steps, n, chunk);
        // Every step once; its qubits held by its chunk; on each qubit the steps in their order.
        std::vector<std::size_t> taken(steps.size(), 0);
        // last_on[q] is the last step index seen on qubit q, in run order across segments. any_on
        // marks whether q has been seen at all, so the first step on q is never compared with the
        // default 0.
        std::vector<std::size_t> last_on(n, 0);
        std::vector<bool> any_on(n, false);
        for (const internal::BackSegment& segment : segments) {
            // Each segment holds exactly `chunk` qubits, kept sorted so that the binary_search
            // below can test membership.
            EXPECT_EQ(segment.local.size(), chunk);
            EXPECT_TRUE(std::is_sorted(segment.local.begin(), segment.local.end()));
            for (const std::size_t s : segment.order) {
                ++taken[s];
                for (const std::size_t q : steps[s].qubits) {
                    EXPECT_TRUE(std::binary_search(segment.local.begin(), segment.local.end(), q)) << chunk;
                    // Steps may be taken out of index order overall, but on any one qubit their
                    // indices must strictly rise in the order the segments run them.
                    EXPECT_TRUE(!any_on[q] || last_on[q] < s) << "chunk " << chunk << " step " << s;
                    any_on[q] = true;
                    last_on[q] = s;
                }
            }
        }
        // Every step must be taken exactly once: none dropped and none repeated across segments.
        EXPECT_EQ(std::count(taken.begin(), taken.end(), 1u), static_cast<std::ptrdiff_t>(steps.size())) << chunk;

        State psi = psi0, lambda = lambda0;
        std::vector<double> sums(reads, 0.0);
        internal::run_back_segments(psi, lambda, steps, segments, n, sums);
        EXPECT_LT(distance(psi, psi_whole), 1e-12) << chunk;
        EXPECT_LT(distance(lambda, lambda_whole), 1e-12) << chunk;
        for (std::size_t r = 0; r < reads; ++r) EXPECT_NEAR(sums[r], whole[r], 1e-10) << "chunk " << chunk << " read " << r;
    }
}


// Each copy of the loops (AVX-512, AVX2, portable; those the processor runs) undoes the same gates and
// reads the same derivatives as the portable one, whole and chunked.
TEST(AdjointSteps, EveryInstructionSetAgrees) {
    // A different seed and an 11-qubit width give a circuit and states distinct from the first
    // test's.
    std::mt19937 rng(9);
    const std::size_t n = 11;
    const Circuit circuit = every_kind(n, 2, rng);
    const CompiledCircuit compiled(circuit);
    std::uniform_real_distribution<double> angle(-3.0, 3.0);
    std::vector<double> values(compiled.parameters().size());
    for (double& v : values) v = angle(rng);
    const internal::Program program = compiled.filled(values);
    const std::vector<internal::BackStep> steps = internal::backward_steps(program, compiled.slots());
    const std::size_t reads = internal::backward_reads(program, compiled.slots()).size();
    const State psi0 = random_state(n, rng), lambda0 = random_state(n, rng);
    // The lambda caps the loop width at `bytes` before its walk and lifts the cap again
    // afterwards, with the largest size_t, so later walks and tests run with no limit.
    const auto walk = [&](std::size_t bytes, std::size_t chunk, State& psi, State& lambda) {
        internal::limit_adjoint_loops(bytes);
        psi = psi0;
        lambda = lambda0;
        std::vector<double> sums(reads, 0.0);
        internal::run_back_segments(psi, lambda, steps, internal::plan_back_segments(steps, n, chunk), n, sums);
        internal::limit_adjoint_loops(~std::size_t{0});
        return sums;
    };
    State psi_ref, lambda_ref;
    // The reference is the whole-state walk, with chunk equal to n, at the 16-byte cap.
    const std::vector<double> reference = walk(16, n, psi_ref, lambda_ref);
    // Each width is crossed with a chunked plan of 7 qubits and the whole-state plan of 11.
    for (const std::size_t bytes : {16u, 32u, 64u}) {
        for (const std::size_t chunk : {7u, 11u}) {
            State psi, lambda;
            const std::vector<double> sums = walk(bytes, chunk, psi, lambda);
            EXPECT_LT(distance(psi, psi_ref), 1e-12) << bytes << " bytes, chunk " << chunk;
            EXPECT_LT(distance(lambda, lambda_ref), 1e-12) << bytes << " bytes, chunk " << chunk;
            for (std::size_t r = 0; r < reads; ++r)
                EXPECT_NEAR(sums[r], reference[r], 1e-10) << bytes << " bytes, chunk " << chunk << " read " << r;
        }
    }
}

}  // namespace
}  // namespace vorn
