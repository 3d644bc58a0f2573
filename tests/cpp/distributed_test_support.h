#pragma once

#include <algorithm>
#include <bit>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "circuit/gate_shape.h"
#include "distributed/exchange.h"
#include "distributed/layout.h"
#include "distributed/split_run.h"
#include "statevector_test_support.h"
#include "vorn/circuit.h"
#include "vorn/distributed.h"
#include "vorn/simulation.h"
#include "vorn/statevector.h"

// What the tests of the split state share, in one process or under mpirun: random circuits that
// keep the global qubits busy, and everything a process reads from a split run.
namespace vorn::distributed_testing {

// Random records over every unitary kind; `top` of the n qubits (the ones that start global) are
// picked for about half the gates, so that they land among targets and controls alike. Runs of
// diagonal gates, measurements into several bits, barriers and probes come in between.
inline Circuit random_circuit(std::size_t n, std::size_t top, std::size_t count, std::mt19937& rng) {
    Circuit circuit(n, "random");
    std::uniform_int_distribution<std::uint32_t> kind(0, internal::unitary_kind_count - 1);
    std::uniform_real_distribution<double> angle(-7.0, 7.0);
    std::uniform_int_distribution<int> other(0, 29);
    auto qubits = [&](std::size_t k) {
        std::vector<std::size_t> all(n);
        for (std::size_t q = 0; q < n; ++q) all[q] = q;
        std::shuffle(all.begin(), all.end(), rng);
        if (rng() % 2 == 0) {
            // One qubit from the top ones first.
            const std::size_t high = n - 1 - rng() % top;
            std::iter_swap(all.begin(), std::find(all.begin(), all.end(), high));
            std::shuffle(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(k), rng);
        }
        all.resize(k);
        return all;
    };
    for (std::size_t g = 0; g < count; ++g) {
        switch (other(rng)) {
            case 0:
                circuit.measure(qubits(1)[0], rng() % 3);
                continue;
            case 1:
                circuit.barrier("b");
                continue;
            case 2:
                circuit.probe("p");
                continue;
            case 3:
            case 4:
                for (int i = 0; i < 4; ++i) {
                    const std::vector<std::size_t> pair = qubits(2);
                    circuit.cp(pair[0], pair[1], angle(rng));
                    circuit.rz(pair[1], angle(rng));
                }
                continue;
            default:
                break;
        }
        Gate gate;
        gate.kind = static_cast<GateKind>(kind(rng));
        const internal::GateShape shape = internal::gate_shape(gate.kind);
        gate.qubits = qubits(shape.n_qubits);
        for (std::size_t a = 0; a < shape.n_angles; ++a) gate.params.push_back(angle(rng));
        circuit.add(gate);
    }
    for (std::size_t q = 0; q < 3; ++q) circuit.measure(n - 1 - q, q);
    return circuit;
}

// What each simulated process saw.
struct ProcessView {
    State slice;
    State gathered;
    std::vector<std::uint8_t> shots;
    std::vector<std::uint64_t> keys;
    std::vector<double> expvals;
    ExchangeStats stats;
    bool replicated = false;
};

// Pauli strings (leftmost character on the top qubit) with X, Y and Z on the global qubits and
// the local ones; n is at least 4.
inline std::vector<std::string> paulis(std::size_t n) {
    // `fill` between `top` (the top qubit) and `bottom` (qubit 0).
    auto pauli = [n](char fill, char top, char bottom) {
        std::string p(n, fill);
        p.front() = top;
        p.back() = bottom;
        return p;
    };
    std::string halves(n, 'Z');
    std::fill(halves.begin(), halves.begin() + static_cast<std::ptrdiff_t>(n / 2), 'X');
    std::string mixed = pauli('Z', 'X', 'X');
    mixed[1] = 'Y';
    mixed[n - 2] = 'Y';
    return {pauli('I', 'Z', 'I'), pauli('I', 'X', 'I'), pauli('I', 'Y', 'X'), halves, mixed};
}

std::vector<ProcessView> run_split(const Circuit& circuit, int processes, const RunOptions& options,
                                   std::uint32_t seed, std::size_t shots) {
    std::vector<ProcessView> views(static_cast<std::size_t>(processes));
    run_in_process(processes, [&](Communicator& comm) {
        ProcessView& view = views[static_cast<std::size_t>(comm.rank())];
        const DistributedState state = run_distributed(circuit, comm, options);
        view.slice = state.local;
        view.stats = state.stats;
        view.replicated = state.replicated;
        view.gathered = gather(state, comm, processes - 1);
        std::mt19937 engine(seed);
        view.shots = sample_many(state, comm, engine, shots);
        std::mt19937 key_engine(seed + 1);
        view.keys = sample_keys(state, comm, key_engine, shots);
        for (const std::string& pauli : paulis(circuit.n_qubits()))
            view.expvals.push_back(expval(state, comm, pauli));
        const Hamiltonian h{{0.5, paulis(circuit.n_qubits())[1]}, {-1.25, paulis(circuit.n_qubits())[4]}};
        view.expvals.push_back(expval(state, comm, h));
    });
    return views;
}

// Everything one process reads from a split run: gathered on the last process, shots from one
// seeded engine, keys from the next seed, the expectation values of paulis() and of a sum of two.
// With `slot_bytes`, the exchanges go in chunks of that size instead of the slice's own.
inline ProcessView read_out(const Circuit& circuit, Communicator& comm, const RunOptions& options,
                            std::uint32_t seed, std::size_t shots, std::size_t slot_bytes = 0) {
    ProcessView view;
    const DistributedState state = slot_bytes == 0
                                       ? run_distributed(circuit, comm, options)
                                       : internal::run_distributed_with(circuit, comm, options, {slot_bytes, true});
    view.slice = state.local;
    view.stats = state.stats;
    view.replicated = state.replicated;
    view.gathered = gather(state, comm, comm.size() - 1);
    std::mt19937 engine(seed);
    view.shots = sample_many(state, comm, engine, shots);
    std::mt19937 key_engine(seed + 1);
    view.keys = sample_keys(state, comm, key_engine, shots);
    for (const std::string& pauli : paulis(circuit.n_qubits())) view.expvals.push_back(expval(state, comm, pauli));
    const Hamiltonian h{{0.5, paulis(circuit.n_qubits())[1]}, {-1.25, paulis(circuit.n_qubits())[4]}};
    view.expvals.push_back(expval(state, comm, h));
    return view;
}

// The same read from the single-process run.
inline ProcessView read_out_whole(const Circuit& circuit, const RunOptions& options, std::uint32_t seed,
                                  std::size_t shots) {
    ProcessView view;
    view.gathered = run(circuit, options);
    std::mt19937 engine(seed);
    view.shots = sample_many(circuit, engine, shots, Method::StateVector);
    std::mt19937 key_engine(seed + 1);
    view.keys = simulate(circuit, Method::StateVector, options)->sample_keys(key_engine, shots);
    for (const std::string& pauli : paulis(circuit.n_qubits())) view.expvals.push_back(expval(view.gathered, pauli));
    view.expvals.push_back(expval(view.gathered, Hamiltonian{{0.5, paulis(circuit.n_qubits())[1]},
                                                             {-1.25, paulis(circuit.n_qubits())[4]}}));
    return view;
}

// One process's slice, shots, keys and expectation values against the single-process run's, to the
// last bit; the exchanges at least the stated lower bound.
inline void expect_same_as_whole(const ProcessView& view, const ProcessView& whole, int rank, int processes) {
    const std::size_t slice = whole.gathered.amplitudes.size() / static_cast<std::size_t>(processes);
    const auto first = whole.gathered.amplitudes.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(rank) * slice);
    statevector_testing::expect_same_bits(view.slice.amplitudes, {first, first + static_cast<std::ptrdiff_t>(slice)});
    EXPECT_EQ(view.shots, whole.shots);
    EXPECT_EQ(view.keys, whole.keys);
    ASSERT_EQ(view.expvals.size(), whole.expvals.size());
    for (std::size_t i = 0; i < whole.expvals.size(); ++i)
        EXPECT_EQ(statevector_testing::bits(view.expvals[i]), statevector_testing::bits(whole.expvals[i]))
            << "expectation value " << i << ": " << view.expvals[i] << " != " << whole.expvals[i];
    EXPECT_GE(view.stats.exchanges, view.stats.lower_bound_exchanges);
}

// A swap of a global index bit with a local one on slices of 2^8 amplitudes, with slots of
// `slot_amplitudes` each, in one precision.
struct ExchangeCase {
    internal::BitSwap swap;
    std::size_t slot_amplitudes;
    Precision precision;
};

constexpr std::size_t exchange_local_bits = 8;

// Cases for `processes` processes (1 << k of them): each global bit with low, middle and top local
// bits, chunks of one amplitude, odd counts and more than the half.
inline std::vector<ExchangeCase> exchange_cases(int processes) {
    const std::size_t top = exchange_local_bits + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(processes)));
    std::vector<ExchangeCase> cases;
    const std::size_t slots[] = {1, 3, 5, 512};
    std::size_t i = 0;
    for (std::size_t a = exchange_local_bits; a < top; ++a) {
        for (std::size_t b : {std::size_t{0}, std::size_t{3}, exchange_local_bits - 1}) {
            for (Precision p : {Precision::Double, Precision::Single}) cases.push_back({{a, b}, slots[i++ % 4], p});
        }
    }
    return cases;
}

// The amplitudes of the whole state the exchange tests move: index i holds (i, -i / 2), exact in
// either precision.
inline std::complex<double> exchange_amplitude(std::size_t i) {
    return {static_cast<double>(i), -0.5 * static_cast<double>(i)};
}

// This process's slice after the case's swap.
inline State exchanged_slice(const ExchangeCase& c, Communicator& comm) {
    State slice;
    slice.precision = c.precision;
    const std::size_t first = static_cast<std::size_t>(comm.rank()) << exchange_local_bits;
    for (std::size_t i = 0; i < (std::size_t{1} << exchange_local_bits); ++i) {
        const std::complex<double> a = exchange_amplitude(first + i);
        if (c.precision == Precision::Single) {
            slice.single_amplitudes.emplace_back(static_cast<float>(a.real()), static_cast<float>(a.imag()));
        } else {
            slice.amplitudes.push_back(a);
        }
    }
    const std::size_t size = c.precision == Precision::Single ? 8 : 16;
    internal::ExchangeBuffers buffers(c.slot_amplitudes * size);
    ExchangeStats stats;
    internal::swap_index_bits(slice, c.swap, exchange_local_bits, comm, buffers, stats);
    EXPECT_EQ(stats.bytes_per_process, (std::size_t{1} << (exchange_local_bits - 1)) * size);
    return slice;
}

// Index i of the whole state after the swap holds what index i with bits a and b swapped held.
inline void expect_exchanged(const ExchangeCase& c, const State& slice, int rank) {
    SCOPED_TRACE("bits " + std::to_string(c.swap.a) + " and " + std::to_string(c.swap.b) + ", slots of " +
                 std::to_string(c.slot_amplitudes) + (c.precision == Precision::Single ? ", single" : ", double"));
    const std::size_t first = static_cast<std::size_t>(rank) << exchange_local_bits;
    for (std::size_t at = 0; at < (std::size_t{1} << exchange_local_bits); ++at) {
        const std::size_t i = first + at;
        const std::size_t x = ((i >> c.swap.a) ^ (i >> c.swap.b)) & 1u;
        const std::complex<double> expected = exchange_amplitude(i ^ (x << c.swap.a) ^ (x << c.swap.b));
        ASSERT_EQ(slice.amplitude(at), expected) << "index " << i;
    }
}

}  // namespace vorn::distributed_testing
