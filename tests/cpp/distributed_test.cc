#include "vorn/distributed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "distributed/layout.h"
#include "distributed_test_support.h"
#include "statevector_test_support.h"
#include "vorn/circuit.h"
#include "vorn/simulation.h"
#include "vorn/statevector.h"

// The split state against the single-process run, to the last bit: every process's slice, the
// gathered state, shots and expectation values, on processes simulated by threads.
namespace vorn {
namespace {

using statevector_testing::expect_same_bits;
using statevector_testing::ThreadCountGuard;
using distributed_testing::paulis;
using distributed_testing::random_circuit;
using distributed_testing::ProcessView;
using distributed_testing::read_out;
using distributed_testing::read_out_whole;
using distributed_testing::expect_same_as_whole;

std::vector<ProcessView> run_split(const Circuit& circuit, int processes, const RunOptions& options,
                                   std::uint32_t seed, std::size_t shots) {
    std::vector<ProcessView> views(static_cast<std::size_t>(processes));
    run_in_process(processes, [&](Communicator& comm) {
        views[static_cast<std::size_t>(comm.rank())] = read_out(circuit, comm, options, seed, shots);
    });
    return views;
}

void expect_single_process_bits(const Circuit& circuit, int processes, const RunOptions& options,
                                const std::string& what) {
    SCOPED_TRACE(what);
    constexpr std::uint32_t seed = 77;
    constexpr std::size_t shots = 300;
    const ProcessView whole = read_out_whole(circuit, options, seed, shots);
    const std::vector<ProcessView> views = run_split(circuit, processes, options, seed, shots);
    for (std::size_t r = 0; r < views.size(); ++r) {
        SCOPED_TRACE("process " + std::to_string(r));
        expect_same_as_whole(views[r], whole, static_cast<int>(r), processes);
        EXPECT_EQ(views[r].stats.exchanges, views[0].stats.exchanges);
    }
    expect_same_bits(views.back().gathered.amplitudes, whole.gathered.amplitudes);
    EXPECT_TRUE(views.front().gathered.amplitudes.empty());
}

// Slices of 2^16 amplitudes and more are split for real; smaller ones are computed whole on every
// process. Both keep the single-process bits, for the exact rule and wide fusion at several widths.
TEST(Distributed, SameBitsAsOneProcessOnRandomCircuits) {
    struct Case {
        std::uint32_t seed;
        std::size_t n;
        int processes;
        std::size_t gates;
    };
    const Case cases[] = {{1, 17, 2, 60}, {2, 18, 4, 60}, {3, 19, 8, 50}, {4, 18, 2, 40}, {5, 8, 4, 40}};
    const RunOptions options[] = {{Fusion::Exact, 0}, {Fusion::Wide, 0}, {Fusion::Wide, 6}, {Fusion::Wide, 2}};
    for (const Case& c : cases) {
        std::mt19937 rng(c.seed);
        const std::size_t top = static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(c.processes)));
        const Circuit circuit = random_circuit(c.n, std::max<std::size_t>(top, 1), c.gates, rng);
        for (const RunOptions& o : options) {
            expect_single_process_bits(circuit, c.processes, o,
                                       "seed " + std::to_string(c.seed) + ", " + std::to_string(c.processes) +
                                           " processes, " + (o.fusion == Fusion::Exact ? "exact" : "wide ") +
                                           std::to_string(o.block_qubits));
        }
    }
}

// The kernels' thread count changes no bit, split or not.
TEST(Distributed, SameBitsOnTwoThreadsPerProcess) {
    ThreadCountGuard guard;
    set_num_threads(2);
    std::mt19937 rng(11);
    const Circuit circuit = random_circuit(18, 2, 40, rng);
    expect_single_process_bits(circuit, 4, {Fusion::Wide, 0}, "wide, 2 threads");
    expect_single_process_bits(circuit, 4, {Fusion::Exact, 0}, "exact, 2 threads");
}

// A circuit that leaves the global qubits alone, or touches them only with diagonal gates under
// wide fusion, needs no exchange; one that mixes them needs at least the lower bound.
TEST(Distributed, ExchangesOnlyWhereAGateMixesAGlobalQubit) {
    const std::size_t n = 18;
    Circuit local_only(n, "local");
    for (std::size_t q = 0; q + 2 < n; ++q) local_only.h(q);
    for (std::size_t q = 0; q + 3 < n; ++q) local_only.cx(q, q + 1);
    Circuit diagonal_on_top(n, "diagonal");
    for (std::size_t q = 0; q + 2 < n; ++q) diagonal_on_top.h(q);
    diagonal_on_top.barrier("b");
    for (std::size_t q = 0; q + 2 < n; ++q) diagonal_on_top.cp(q, n - 1 - q % 2, 0.1 * static_cast<double>(q + 1));
    diagonal_on_top.rz(n - 1, 0.3);
    Circuit mixing(n, "mixing");
    for (std::size_t q = 0; q < n; ++q) mixing.h(q);
    mixing.cx(n - 1, 0);
    struct Case {
        const Circuit* circuit;
        Fusion fusion;
        std::size_t exchanges;
    };
    const Case cases[] = {{&local_only, Fusion::Exact, 0}, {&local_only, Fusion::Wide, 0},
                          {&diagonal_on_top, Fusion::Wide, 0}, {&mixing, Fusion::Exact, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.circuit->name());
        expect_single_process_bits(*c.circuit, 4, {c.fusion, 0}, c.circuit->name());
        ExchangeStats stats;
        std::mutex mutex;
        run_in_process(4, [&](Communicator& comm) {
            const DistributedState state = run_distributed(*c.circuit, comm, {c.fusion, 0});
            std::lock_guard<std::mutex> lock(mutex);
            stats = state.stats;
        });
        EXPECT_EQ(stats.exchanges, c.exchanges);
        EXPECT_EQ(stats.bytes_per_process, c.exchanges * (std::size_t{1} << (n - 3)) * 16);
    }
}

// A lone gate whose controls sit at global bits is applied by the processes whose own bits set them,
// without the controls, and skipped by the others: no exchange, the single-process bits. After the
// Hadamards bring qubits 16 and 17 local, the planner has sent two of 10..15 out in their place;
// every one of 10..17 is a control below, so the controls fall on global bits and on local ones, in
// every kind that can leave its controls out.
TEST(Distributed, ControlsOnGlobalQubitsNeedNoExchange) {
    const std::size_t n = 18;
    Circuit prefix(n, "prefix");
    for (std::size_t q = 0; q < n; ++q) prefix.h(q);
    Circuit controlled = prefix;
    // Each gate's targets lie below the pinned bits and differ from the last gate's, so that every
    // gate is a pass of its own.
    controlled.cx(10, 0);
    controlled.cx(16, 1);
    controlled.ccx(10, 16, 2);
    controlled.ccx(11, 3, 4);
    controlled.cswap(16, 5, 6);
    controlled.crx(10, 7, 0.3);
    controlled.cry(16, 8, -1.7);
    controlled.crz(12, 9, 2.9);
    controlled.cx(14, 6);
    controlled.crx(15, 7, -0.6);
    controlled.ccx(17, 13, 8);
    controlled.cu(10, 0, 0.4, -0.2, 1.3);
    controlled.cu4(16, 1, 0.4, -0.2, 1.3, 0.8);
    controlled.csx(10, 2);
    controlled.ch(16, 3);
    controlled.cy(10, 4);
    controlled.cz(10, 16);
    controlled.cp(16, 5, 0.7);
    controlled.cp(6, 10, -1.1);
    controlled.cz(13, 16);
    controlled.measure(16, 0);
    controlled.measure(10, 1);
    auto exchanges = [](const Circuit& circuit) {
        std::size_t count = 0;
        std::mutex mutex;
        run_in_process(4, [&](Communicator& comm) {
            const DistributedState state = run_distributed(circuit, comm, {Fusion::Exact, 0});
            std::lock_guard<std::mutex> lock(mutex);
            count = state.stats.exchanges;
        });
        return count;
    };
    expect_single_process_bits(controlled, 4, {Fusion::Exact, 0}, "controls on global qubits");
    EXPECT_EQ(exchanges(controlled), exchanges(prefix));
}

// Each probe's state, split, is the single-process probe's state to the last bit, in the exact rule
// that run_with_probes uses, split for real and computed whole on every process alike; the final
// state is unchanged by the captures.
TEST(Distributed, ProbesCaptureTheSingleProcessStates) {
    struct Case {
        std::uint32_t seed;
        std::size_t n;
        int processes;
    };
    const Case cases[] = {{31, 17, 2}, {32, 18, 4}, {33, 8, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        std::mt19937 rng(c.seed);
        const std::size_t top = static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(c.processes)));
        Circuit circuit = random_circuit(c.n, top, 30, rng);
        circuit.probe("middle");
        for (std::size_t q = 0; q < c.n; ++q) circuit.ry(q, 0.1 * static_cast<double>(q + 1));
        circuit.cx(c.n - 1, 0);
        circuit.probe("end");
        const ProbeRun whole = run_with_probes(circuit);
        std::vector<DistributedProbeRun> runs(static_cast<std::size_t>(c.processes));
        State gathered;
        run_in_process(c.processes, [&](Communicator& comm) {
            DistributedProbeRun run = run_with_probes(circuit, comm);
            State probe = gather(run.probes.front().second, comm, 0);
            if (comm.rank() == 0) gathered = std::move(probe);
            runs[static_cast<std::size_t>(comm.rank())] = std::move(run);
        });
        expect_same_bits(gathered.amplitudes, whole.probes.front().second.amplitudes);
        const std::size_t slice = std::size_t{1} << (c.n - top);
        auto part = [&](const State& state, int rank) {
            const auto first = state.amplitudes.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(rank) * slice);
            return std::vector<std::complex<double>>(first, first + static_cast<std::ptrdiff_t>(slice));
        };
        for (int r = 0; r < c.processes; ++r) {
            SCOPED_TRACE("process " + std::to_string(r));
            const DistributedProbeRun& run = runs[static_cast<std::size_t>(r)];
            ASSERT_EQ(run.probes.size(), whole.probes.size());
            for (std::size_t i = 0; i < whole.probes.size(); ++i) {
                EXPECT_EQ(run.probes[i].first, whole.probes[i].first);
                expect_same_bits(run.probes[i].second.local.amplitudes, part(whole.probes[i].second, r));
            }
            expect_same_bits(run.final.local.amplitudes, part(whole.final, r));
        }
    }
}

// In single precision the slice is complex64 and every read is the single-process single-precision
// run's to the last bit: slices, the gathered state, shots, keys and expectation values.
TEST(Distributed, SinglePrecisionSameBitsAsASingleProcessSingleRun) {
    struct Case {
        std::uint32_t seed;
        std::size_t n;
        int processes;
    };
    const Case cases[] = {{21, 17, 2}, {22, 18, 4}, {23, 8, 2}};
    const RunOptions options[] = {{Fusion::Exact, 0}, {Fusion::Wide, 0}, {Fusion::Wide, 2}};
    constexpr std::uint32_t seed = 5;
    constexpr std::size_t shots = 200;
    auto float_bits = [](const std::vector<std::complex<float>>& a, const std::vector<std::complex<float>>& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0;
    };
    for (const Case& c : cases) {
        std::mt19937 rng(c.seed);
        const std::size_t top = static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(c.processes)));
        const Circuit circuit = random_circuit(c.n, top, 50, rng);
        for (RunOptions o : options) {
            o.precision = Precision::Single;
            SCOPED_TRACE("seed " + std::to_string(c.seed) + (o.fusion == Fusion::Exact ? ", exact" : ", wide ") +
                         std::to_string(o.block_qubits));
            ProcessView whole;
            whole.gathered = run(circuit, o);
            const std::unique_ptr<Simulation> simulation = simulate(circuit, Method::StateVector, o);
            std::mt19937 engine(seed);
            whole.shots = simulation->sample_many(engine, shots);
            std::mt19937 key_engine(seed + 1);
            whole.keys = simulation->sample_keys(key_engine, shots);
            for (const std::string& pauli : paulis(c.n)) whole.expvals.push_back(expval(whole.gathered, pauli));
            whole.expvals.push_back(
                expval(whole.gathered, Hamiltonian{{0.5, paulis(c.n)[1]}, {-1.25, paulis(c.n)[4]}}));
            ASSERT_EQ(whole.gathered.precision, Precision::Single);
            const std::vector<ProcessView> views = run_split(circuit, c.processes, o, seed, shots);
            const std::size_t slice = whole.gathered.single_amplitudes.size() / static_cast<std::size_t>(c.processes);
            for (std::size_t r = 0; r < views.size(); ++r) {
                SCOPED_TRACE("process " + std::to_string(r));
                expect_same_as_whole(views[r], whole, static_cast<int>(r), c.processes);
                const auto first = whole.gathered.single_amplitudes.begin() + static_cast<std::ptrdiff_t>(r * slice);
                EXPECT_EQ(views[r].slice.precision, Precision::Single);
                EXPECT_TRUE(float_bits(views[r].slice.single_amplitudes,
                                       {first, first + static_cast<std::ptrdiff_t>(slice)}));
            }
            EXPECT_TRUE(float_bits(views.back().gathered.single_amplitudes, whole.gathered.single_amplitudes));
            // Exchanges move 8-byte amplitudes.
            EXPECT_EQ(views.back().stats.bytes_per_process, views.back().stats.exchanges * 8 * (slice / 2));
        }
    }
}

// Counts that are not a power of two, or that would leave a process less than two amplitudes, are
// refused on every process alike, before any message.
TEST(Distributed, RefusesProcessCountsThatDoNotSplitTheState) {
    struct Case {
        std::size_t n;
        int processes;
    };
    const Case cases[] = {{5, 3}, {5, 6}, {2, 4}, {1, 2}};
    for (const Case& c : cases) {
        Circuit circuit(c.n, "c");
        circuit.h(0);
        std::vector<std::string> messages(static_cast<std::size_t>(c.processes));
        run_in_process(c.processes, [&](Communicator& comm) {
            try {
                run_distributed(circuit, comm);
            } catch (const std::invalid_argument& e) {
                messages[static_cast<std::size_t>(comm.rank())] = e.what();
            }
        });
        const std::string expected = "vorn: a state of " + std::to_string(c.n) +
                                     " qubits splits over a power of two of at most " +
                                     std::to_string(std::size_t{1} << (c.n - 1)) + " processes, not over " +
                                     std::to_string(c.processes);
        for (const std::string& message : messages) EXPECT_EQ(message, expected);
    }
}

// The swap planner against a brute-force check of what it promises: every pass finds its qubits
// local, the pinned bits never move, and the plan ends in the starting layout.
TEST(Distributed, SwapPlanKeepsPinnedBitsAndRestoresTheLayout) {
    std::mt19937 rng(5);
    const std::size_t n = 22, local = 18, pinned = 10;
    std::vector<std::vector<std::size_t>> needs;
    for (int i = 0; i < 300; ++i) {
        needs.push_back(statevector_testing::random_qubits(1 + rng() % 6, n, rng));
    }
    const internal::SwapPlan plan = internal::plan_swaps(needs, n, local, pinned);
    internal::Layout layout(n);
    std::size_t swaps = 0;
    for (std::size_t i = 0; i < needs.size(); ++i) {
        for (const internal::BitSwap& swap : plan.before[i]) {
            EXPECT_GE(swap.a, local);
            EXPECT_GE(swap.b, pinned);
            layout.apply(swap);
            ++swaps;
        }
        for (std::size_t q : needs[i]) EXPECT_LT(layout.bit_of(q), local) << "pass " << i;
    }
    for (const internal::BitSwap& swap : plan.restore) {
        EXPECT_GE(swap.b, pinned);
        layout.apply(swap);
        if (swap.a >= local) ++swaps;
    }
    EXPECT_TRUE(layout.is_identity());
    EXPECT_GE(swaps, plan.lower_bound_exchanges);
    EXPECT_EQ(plan.lower_bound_exchanges, 8u);
}

// The fewest exchanges for a list of needs, by brute force: the local unpinned qubits as a set,
// any set to any other costing the qubits it brings in (one exchange each), every pass's needs in the
// set, the starting set at every restore point and at the end.
std::size_t fewest_by_search(const std::vector<std::vector<std::size_t>>& needs, std::size_t n, std::size_t local,
                             std::size_t pinned, const std::vector<bool>& restore_before) {
    const std::size_t unpinned = n - pinned, none = std::size_t{1} << 40;
    const std::uint32_t start = ((1u << (local - pinned)) - 1);
    std::vector<std::uint32_t> sets;
    for (std::uint32_t s = 0; s < (1u << unpinned); ++s)
        if (static_cast<std::size_t>(std::popcount(s)) == local - pinned) sets.push_back(s);
    std::vector<std::size_t> cost(std::size_t{1} << unpinned, none);
    cost[start] = 0;
    auto require = [&](std::uint32_t needed) {
        std::vector<std::size_t> next(cost.size(), none);
        for (std::uint32_t from : sets) {
            if (cost[from] == none) continue;
            for (std::uint32_t to : sets) {
                if ((to & needed) != needed) continue;
                const std::size_t c = cost[from] + static_cast<std::size_t>(std::popcount(to & ~from));
                next[to] = std::min(next[to], c);
            }
        }
        cost = next;
    };
    for (std::size_t i = 0; i < needs.size(); ++i) {
        if (i < restore_before.size() && restore_before[i]) require(start);
        std::uint32_t needed = 0;
        for (std::size_t q : needs[i])
            if (q >= pinned) needed |= 1u << (q - pinned);
        require(needed);
    }
    require(start);
    return cost[start];
}

// The planner's count against the true fewest, found by search on small cases: the stated bound is
// the fewest, the plan meets it with one global qubit, and with more it stays at or above it. The
// furthest-next-use rule is optimal only when restores and the end count as uses of the qubits that
// start local; a rule that sends out a qubit never needed again, whatever its place at the end,
// brings one more back.
TEST(Distributed, SwapPlanMakesTheFewestExchanges) {
    struct Case {
        std::size_t n, local, pinned, passes, widest;
        bool restores;
    };
    const Case cases[] = {{8, 7, 2, 60, 3, false}, {9, 8, 3, 80, 4, true}, {8, 6, 2, 60, 3, false},
                          {9, 6, 1, 60, 4, true}, {10, 7, 2, 80, 3, false}};
    for (const Case& c : cases) {
        for (std::uint32_t seed = 1; seed <= 6; ++seed) {
            SCOPED_TRACE("n " + std::to_string(c.n) + ", local " + std::to_string(c.local) + ", seed " +
                         std::to_string(seed));
            std::mt19937 rng(seed);
            std::vector<std::vector<std::size_t>> needs;
            std::vector<bool> restore_before;
            for (std::size_t i = 0; i < c.passes; ++i) {
                needs.push_back(statevector_testing::random_qubits(1 + rng() % c.widest, c.n, rng));
                restore_before.push_back(c.restores && rng() % 15 == 0);
            }
            const internal::SwapPlan plan = internal::plan_swaps(needs, c.n, c.local, c.pinned, restore_before);
            std::size_t exchanges = 0;
            for (const std::vector<internal::BitSwap>& swaps : plan.before)
                for (const internal::BitSwap& swap : swaps) exchanges += swap.a >= c.local ? 1 : 0;
            for (const internal::BitSwap& swap : plan.restore) exchanges += swap.a >= c.local ? 1 : 0;
            const std::size_t fewest = fewest_by_search(needs, c.n, c.local, c.pinned, restore_before);
            EXPECT_EQ(plan.fewest_exchanges, fewest);
            EXPECT_GE(fewest, plan.lower_bound_exchanges);
            if (c.n - c.local == 1) {
                EXPECT_EQ(exchanges, fewest);
            } else {
                EXPECT_GE(exchanges, fewest);
            }
        }
    }
}

// The pass after a swap, run block by block as each chunk of the exchange arrives, keeps the
// single-process bits: chunks of 2^11 to 2^13 amplitudes cut every exchange into several, in both
// rules and both precisions, on 2, 4 and 8 processes; some exchanges of every case go that way.
TEST(Distributed, PassesRunAsTheChunksArriveKeepTheBits) {
    struct Case {
        std::uint32_t seed;
        std::size_t n;
        int processes;
        std::size_t slot_amplitudes;
        RunOptions options;
    };
    RunOptions single{Fusion::Exact, 0};
    single.precision = Precision::Single;
    const Case cases[] = {{21, 17, 2, 1 << 13, {Fusion::Exact, 0}}, {22, 18, 4, 1 << 12, {Fusion::Exact, 0}},
                          {23, 19, 8, 1 << 13, {Fusion::Exact, 0}}, {24, 17, 2, 1 << 11, {Fusion::Wide, 2}},
                          {25, 18, 2, 1 << 13, single}};
    for (const Case& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        std::mt19937 rng(c.seed);
        const std::size_t top = static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(c.processes)));
        const Circuit circuit = random_circuit(c.n, top, 60, rng);
        const ProcessView whole = read_out_whole(circuit, c.options, 7, 200);
        const std::size_t amplitude = c.options.precision == Precision::Single ? 8 : 16;
        std::vector<ProcessView> views(static_cast<std::size_t>(c.processes));
        run_in_process(c.processes, [&](Communicator& comm) {
            views[static_cast<std::size_t>(comm.rank())] =
                distributed_testing::read_out(circuit, comm, c.options, 7, 200, c.slot_amplitudes * amplitude);
        });
        for (std::size_t r = 0; r < views.size(); ++r) {
            SCOPED_TRACE("process " + std::to_string(r));
            if (c.options.precision == Precision::Single) {
                const std::size_t slice = whole.gathered.single_amplitudes.size() / views.size();
                const auto first = whole.gathered.single_amplitudes.begin() + static_cast<std::ptrdiff_t>(r * slice);
                EXPECT_TRUE(std::equal(first, first + static_cast<std::ptrdiff_t>(slice),
                                       views[r].slice.single_amplitudes.begin(), views[r].slice.single_amplitudes.end(),
                                       [](std::complex<float> a, std::complex<float> b) {
                                           return std::memcmp(&a, &b, sizeof a) == 0;
                                       }));
            } else {
                expect_same_as_whole(views[r], whole, static_cast<int>(r), c.processes);
            }
            EXPECT_GT(views[r].stats.overlapped_exchanges, 0u);
            EXPECT_EQ(views[r].stats.overlapped_exchanges, views[0].stats.overlapped_exchanges);
        }
    }
}

// An exchange moves each amplitude to where the swapped index bits put it, in either precision, with
// the half of the slice cut into chunks of any size (one amplitude, an odd count, more than the
// half), two of them in flight at a time.
TEST(Distributed, ExchangesMoveEveryAmplitudeWhereTheSwapPutsIt) {
    for (const distributed_testing::ExchangeCase& c : distributed_testing::exchange_cases(4)) {
        std::vector<State> slices(4);
        run_in_process(4, [&](Communicator& comm) {
            slices[static_cast<std::size_t>(comm.rank())] = distributed_testing::exchanged_slice(c, comm);
        });
        for (int r = 0; r < 4; ++r) distributed_testing::expect_exchanged(c, slices[static_cast<std::size_t>(r)], r);
    }
}

// One simulated process failing ends the world with its own error instead of a hang.
TEST(Distributed, OneProcessFailingEndsTheWorld) {
    EXPECT_THROW(run_in_process(4,
                                [](Communicator& comm) {
                                    if (comm.rank() == 2) throw std::out_of_range("rank 2");
                                    double x = 0;
                                    comm.receive(&x, sizeof x, 2);
                                }),
                 std::out_of_range);
}

}  // namespace
}  // namespace vorn
