// State-vector kernel, whole-circuit and stabilizer timings.
//
// Build and run (Release, from the repository root):
//   bash scripts/bench.sh            # 20, 24 and 26 qubits (26 qubits = 1 GiB per state)
//   bash scripts/bench.sh 20 24      # only the listed sizes
//   bash scripts/bench.sh --kernels 24   # only the kernel table; --plans N, --fusion N: see main
//   bash scripts/bench.sh --single 24    # the fixed kernels in single precision against a float loop
//
// Every kernel figure is the median time of one pass over the state divided by the median time of
// a baseline pass over the same array, taken in the same run with the same thread count: every
// amplitude multiplied in place by a real constant. Each kernel is timed on its lowest, a middle
// and its highest qubit placement; the worst of the three is held against the goal.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "statevector/kernels.h"
#include "statevector/program.h"
#include "statevector/wide_fusion.h"
#include "vorn/circuit.h"
#include "vorn/simulation.h"
#include "vorn/statevector.h"

namespace {

using Clock = std::chrono::steady_clock;
using vorn::Gate;
using vorn::GateKind;
using vorn::State;

double seconds_of(const std::function<void()>& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median_seconds(int repetitions, const std::function<void()>& f) {
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) times.push_back(seconds_of(f));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

Gate gate_of(GateKind kind, std::vector<std::size_t> qubits, std::vector<double> params = {}) {
    Gate gate;
    gate.kind = kind;
    gate.qubits = std::move(qubits);
    gate.params = std::move(params);
    return gate;
}

// Amplitudes of equal magnitude with varied phases: no zeros, no subnormals.
State spread_state(std::size_t n) {
    State state;
    state.amplitudes.resize(std::size_t{1} << n);
    const double scale = 1.0 / std::sqrt(static_cast<double>(state.amplitudes.size()));
    for (std::size_t i = 0; i < state.amplitudes.size(); ++i) {
        state.amplitudes[i] = std::polar(scale, 0.001 * static_cast<double>(i % 6283));
    }
    return state;
}

void baseline_pass(State& state, double factor) {
    double* data = reinterpret_cast<double*>(state.amplitudes.data());
    vorn::internal::parallel_for(state.amplitudes.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = 2 * begin; i < 2 * end; ++i) data[i] *= factor;
    });
}

// The same pass as a plain OpenMP loop: the second baseline, which shows what two threads can draw
// from memory without the worker pool.
void omp_pass(State& state, double factor, unsigned threads) {
    double* data = reinterpret_cast<double*>(state.amplitudes.data());
    const auto n = static_cast<std::ptrdiff_t>(2 * state.amplitudes.size());
#pragma omp parallel for schedule(static) num_threads(threads)
    for (std::ptrdiff_t i = 0; i < n; ++i) data[i] *= factor;
}

struct KernelCase {
    std::string name;
    double goal;  // the ratio to stay within, or 0 when there is none
    bool fixed;   // a gate's own kernel, held within 1.1x of the OpenMP loop
    // Applies one pass with the kernel placed at the lowest (0), a middle (1) or the highest (2) qubits.
    std::function<void(State&, int)> pass;
    int blocks = 1;  // blocks one pass applies: the figure is per block
};

std::vector<KernelCase> kernel_cases(std::size_t n) {
    auto place = [n](int where, std::size_t width) -> std::vector<std::size_t> {
        std::vector<std::size_t> qubits(width);
        const std::size_t first = where == 0 ? 0 : where == 1 ? n / 2 : n - width;
        for (std::size_t i = 0; i < width; ++i) qubits[i] = first + i;
        return qubits;
    };
    auto gate_pass = [place](GateKind kind, std::size_t width, std::vector<double> params) {
        return [=](State& state, int where) {
            const Gate gate = gate_of(kind, place(where, width), params);
            vorn::apply_gate(state, gate, gate.qubits.data());
        };
    };
    // A dense unitary on 3 qubits, as fusion would build it: columns of a short gate run.
    const std::vector<Gate> run = {gate_of(GateKind::u, {0}, {0.3, 0.2, 0.1}), gate_of(GateKind::cx, {0, 1}),
                                   gate_of(GateKind::u, {2}, {1.3, 0.7, 0.4}),
                                   gate_of(GateKind::ccx, {2, 1, 0}), gate_of(GateKind::ry, {1}, {0.9})};
    std::vector<std::complex<double>> matrix(64);
    for (std::size_t col = 0; col < 8; ++col) {
        State local = vorn::zero_state(3);
        std::swap(local.amplitudes[0], local.amplitudes[col]);
        for (const Gate& gate : run) vorn::apply_gate(local, gate, gate.qubits.data());
        for (std::size_t row = 0; row < 8; ++row) matrix[row * 8 + col] = local.amplitudes[row];
    }
    // Dense unitaries on 4 and 5 qubits, as wide fusion builds them (any unitary serves here).
    auto dense = [](std::size_t k) {
        const std::size_t dim = std::size_t{1} << k;
        std::vector<std::complex<double>> m(dim * dim);
        std::mt19937 rng(static_cast<unsigned>(k));
        std::normal_distribution<double> normal;
        for (auto& e : m)
            e = {normal(rng) / static_cast<double>(dim), normal(rng) / static_cast<double>(dim)};
        return m;
    };
    const std::vector<std::complex<double>> matrix4 = dense(4), matrix5 = dense(5);
    return {
        {"h", 1.25, true, gate_pass(GateKind::h, 1, {})},
        {"x", 1.25, true, gate_pass(GateKind::x, 1, {})},
        {"rz", 1.25, true, gate_pass(GateKind::rz, 1, {0.3})},
        {"cx", 1.25, true, gate_pass(GateKind::cx, 2, {})},
        {"cp", 1.25, true, gate_pass(GateKind::cp, 2, {0.3})},
        {"ccx", 0.0, true, gate_pass(GateKind::ccx, 3, {})},
        {"fused 3-qubit", 3.0, false,
         [place, matrix](State& state, int where) {
             vorn::internal::apply_matrix(state, place(where, 3), matrix);
         }},
        {"dense 4-qubit", 0.0, false,
         [place, matrix4](State& state, int where) {
             vorn::internal::apply_matrix(state, place(where, 4), matrix4);
         }},
        {"dense 4 fma", 0.0, false,
         [place, matrix4](State& state, int where) {
             vorn::internal::apply_matrix_fused(state, place(where, 4), matrix4);
         }},
        // Wide fusion's runs of four 4-qubit blocks, chunk by chunk (one trip to memory for the
        // four), per block: low and middle in chunks of the lowest 16 qubits, high in chunks of
        // the top 10 and the lowest 6.
        {"4 fma chunked", 0.0, false,
         [matrix4, n](State& state, int where) {
             const std::size_t firsts[3][4] = {{0, 2, 4, 6}, {4, 8, 12, 2}, {n - 4, n - 6, n - 8, n - 10}};
             std::vector<vorn::internal::DenseBlock> blocks;
             for (std::size_t first : firsts[where])
                 blocks.push_back({{first, first + 1, first + 2, first + 3}, matrix4});
             const vorn::internal::ChunkShape shape =
                 where < 2 ? vorn::internal::ChunkShape{16, n} : vorn::internal::ChunkShape{6, n - 10};
             vorn::internal::apply_matrices_fused_in_chunks(state, blocks, shape);
         },
         4},
        {"dense 5-qubit", 0.0, false,
         [place, matrix5](State& state, int where) {
             vorn::internal::apply_matrix(state, place(where, 5), matrix5);
         }},
        {"dense 5 fma", 0.0, false,
         [place, matrix5](State& state, int where) {
             vorn::internal::apply_matrix_fused(state, place(where, 5), matrix5);
         }},
    };
}

// Each kernel pass is timed alternately with a baseline pass and an OpenMP pass over the same
// array, so that a slow stretch of the machine weighs on all three alike; each ratio is one of
// medians of the interleaved times.
void kernel_table(std::size_t n, unsigned threads) {
    vorn::set_num_threads(threads);
    State state = spread_state(n);
    const int repetitions = n >= 26 ? 5 : 7;
    // The reference passes alternate two factors whose product is 1 so the values stay put.
    bool up = true;
    auto baseline = [&] {
        baseline_pass(state, up ? 1.0000001 : 1.0 / 1.0000001);
        up = !up;
    };
    auto omp = [&] { omp_pass(state, up ? 1.0000001 : 1.0 / 1.0000001, threads); };
    for (int warm = 0; warm < 2; ++warm) {
        baseline();
        omp();
    }
    std::vector<double> all_baseline, all_omp;
    struct Row {
        double to_baseline[3], to_omp[3];
    };
    std::vector<Row> rows;
    const std::vector<KernelCase> cases = kernel_cases(n);
    for (const KernelCase& kernel : cases) {
        Row row{};
        for (int where = 0; where < 3; ++where) {
            std::vector<double> own, base, open_mp;
            for (int r = 0; r < repetitions; ++r) {
                own.push_back(seconds_of([&] { kernel.pass(state, where); }));
                base.push_back(seconds_of(baseline));
                open_mp.push_back(seconds_of(omp));
            }
            auto median = [](std::vector<double> v) {
                std::sort(v.begin(), v.end());
                return v[v.size() / 2];
            };
            row.to_baseline[where] = median(own) / median(base) / kernel.blocks;
            row.to_omp[where] = median(own) / median(open_mp) / kernel.blocks;
            all_baseline.insert(all_baseline.end(), base.begin(), base.end());
            all_omp.insert(all_omp.end(), open_mp.begin(), open_mp.end());
        }
        rows.push_back(row);
    }
    std::sort(all_baseline.begin(), all_baseline.end());
    std::sort(all_omp.begin(), all_omp.end());
    const double base = all_baseline[all_baseline.size() / 2], open_mp = all_omp[all_omp.size() / 2];
    std::printf(
        "\n%zu qubits, %u thread%s: baseline pass %.2f ms (%.2f GB/s read+write); OpenMP loop %.2f ms "
        "(pool baseline / OpenMP %.2fx)\n",
        n, threads, threads == 1 ? "" : "s", base * 1e3,
        2.0 * 16.0 * static_cast<double>(state.amplitudes.size()) / base / 1e9, open_mp * 1e3,
        base / open_mp);
    std::printf("  %-14s %8s %8s %8s   %-28s %s\n", "kernel", "low", "middle", "high",
                "goal (worst placement)", "worst / OpenMP (goal <= 1.10x for fixed kernels)");
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const KernelCase& kernel = cases[k];
        const double* ratios = rows[k].to_baseline;
        const double worst = *std::max_element(ratios, ratios + 3);
        std::printf("  %-14s %7.2fx %7.2fx %7.2fx   ", kernel.name.c_str(), ratios[0], ratios[1], ratios[2]);
        char goal[64] = "(no goal)";
        if (kernel.goal > 0) {
            std::snprintf(goal, sizeof goal, "<= %.2fx: %s", kernel.goal,
                          worst <= kernel.goal ? "met" : "MISSED");
        }
        const double against_omp = *std::max_element(rows[k].to_omp, rows[k].to_omp + 3);
        if (kernel.fixed) {
            std::printf("%-28s %.2fx: %s\n", goal, against_omp, against_omp <= 1.1 ? "met" : "MISSED");
        } else {
            std::printf("%-28s %.2fx\n", goal, against_omp);
        }
    }
}

// Single precision: every fixed kernel of one and two qubits on a single-precision state, timed
// against an in-place single-precision OpenMP loop over the same array (every float multiplied by a
// real constant), interleaved as in kernel_table. Goal: within 1.1x of the loop, worst placement.
void single_kernel_table(std::size_t n, unsigned threads) {
    vorn::set_num_threads(threads);
    State state = vorn::zero_state(n, vorn::Precision::Single);
    {
        const float scale = static_cast<float>(1.0 / std::sqrt(static_cast<double>(state.size())));
        for (std::size_t i = 0; i < state.size(); ++i) {
            const double phase = 0.001 * static_cast<double>(i % 6283);
            state.single_amplitudes[i] = {scale * static_cast<float>(std::cos(phase)),
                                          scale * static_cast<float>(std::sin(phase))};
        }
    }
    float* data = reinterpret_cast<float*>(state.single_amplitudes.data());
    const auto count = static_cast<std::ptrdiff_t>(2 * state.size());
    bool up = true;
    auto omp = [&] {
        const float factor = up ? 1.0000001f : 1.0f / 1.0000001f;
        up = !up;
#pragma omp parallel for schedule(static) num_threads(threads)
        for (std::ptrdiff_t i = 0; i < count; ++i) data[i] *= factor;
    };
    for (int warm = 0; warm < 2; ++warm) omp();
    const int repetitions = n >= 26 ? 5 : 7;
    auto place = [n](int where, std::size_t width) -> std::vector<std::size_t> {
        std::vector<std::size_t> qubits(width);
        const std::size_t first = where == 0 ? 0 : where == 1 ? n / 2 : n - width;
        for (std::size_t i = 0; i < width; ++i) qubits[i] = first + i;
        return qubits;
    };
    struct Fixed {
        GateKind kind;
        std::size_t width;
        std::vector<double> params;
    };
    const std::vector<Fixed> kernels = {
        {GateKind::h, 1, {}},    {GateKind::x, 1, {}},    {GateKind::y, 1, {}},     {GateKind::z, 1, {}},
        {GateKind::s, 1, {}},    {GateKind::t, 1, {}},    {GateKind::rx, 1, {0.3}}, {GateKind::ry, 1, {0.3}},
        {GateKind::rz, 1, {0.3}}, {GateKind::u, 1, {0.3, 0.2, 0.1}}, {GateKind::sx, 1, {}},
        {GateKind::cx, 2, {}},   {GateKind::cy, 2, {}},   {GateKind::cz, 2, {}},    {GateKind::ch, 2, {}},
        {GateKind::cp, 2, {0.3}}, {GateKind::crx, 2, {0.3}}, {GateKind::cry, 2, {0.3}}, {GateKind::crz, 2, {0.3}},
        {GateKind::cu, 2, {0.3, 0.2, 0.1}}, {GateKind::swap, 2, {}}};
    std::vector<double> all_omp;
    std::printf("\n%zu qubits in single precision, %u thread%s: kernel pass / in-place float OpenMP loop "
                "(goal <= 1.10x, worst placement)\n",
                n, threads, threads == 1 ? "" : "s");
    std::printf("  %-6s %8s %8s %8s   %s\n", "kernel", "low", "middle", "high", "worst");
    for (const Fixed& kernel : kernels) {
        double ratio[3];
        for (int where = 0; where < 3; ++where) {
            const Gate gate = gate_of(kernel.kind, place(where, kernel.width), kernel.params);
            std::vector<double> own, open_mp;
            for (int r = 0; r < repetitions; ++r) {
                own.push_back(seconds_of([&] { vorn::apply_gate(state, gate, gate.qubits.data()); }));
                open_mp.push_back(seconds_of(omp));
            }
            std::sort(own.begin(), own.end());
            std::sort(open_mp.begin(), open_mp.end());
            ratio[where] = own[own.size() / 2] / open_mp[open_mp.size() / 2];
            all_omp.insert(all_omp.end(), open_mp.begin(), open_mp.end());
        }
        const double worst = *std::max_element(ratio, ratio + 3);
        std::printf("  %-6s %7.2fx %7.2fx %7.2fx   %.2fx: %s\n", std::string(vorn::kind_name(kernel.kind)).c_str(),
                    ratio[0], ratio[1], ratio[2], worst, worst <= 1.1 ? "met" : "MISSED");
    }
    std::sort(all_omp.begin(), all_omp.end());
    const double loop = all_omp[all_omp.size() / 2];
    std::printf("  float OpenMP loop %.2f ms (%.2f GB/s read+write)\n", loop * 1e3,
                2.0 * 8.0 * static_cast<double>(state.size()) / loop / 1e9);
}

// Allocating and filling the zero state: most of it is the first touch of every page.
void zero_state_timing(std::size_t n) {
    for (unsigned threads : {1u, 2u}) {
        vorn::set_num_threads(threads);
        const double time = median_seconds(5, [&] { State state = vorn::zero_state(n); });
        // What zero_state did before it faulted its pages in ahead of the fill: the vector's fill
        // alone, on one thread, page by page.
        const double plain = median_seconds(5, [&] {
            State state;
            state.amplitudes.assign(std::size_t{1} << n, {0.0, 0.0});
            state.amplitudes[0] = {1.0, 0.0};
        });
        State state = vorn::zero_state(n);
        const double baseline = median_seconds(3, [&] { baseline_pass(state, 1.0); });
        std::printf(
            "zero state of %zu qubits, %u thread%s: %.1f ms (%.2f baseline passes); a plain vector fill "
            "%.1f ms (%.2f)\n",
            n, threads, threads == 1 ? "" : "s", time * 1e3, time / baseline, plain * 1e3, plain / baseline);
    }
}

void qft_timing(std::size_t n) {
    vorn::Circuit qft(n, "qft");
    for (std::size_t j = n; j-- > 0;) {
        qft.h(j);
        for (std::size_t k = j; k-- > 0;)
            qft.cp(k, j, std::numbers::pi / std::ldexp(1.0, static_cast<int>(j - k)));
    }
    std::vector<std::size_t> map(n);
    for (std::size_t q = 0; q < n; ++q) map[q] = q;
    std::printf("\nQFT of %zu qubits (h and cp, %zu gates):\n", n, qft.dag().nodes.size());
    for (unsigned threads : {1u, 2u}) {
        vorn::set_num_threads(threads);
        State state = vorn::zero_state(n);
        const double baseline = median_seconds(3, [&] { baseline_pass(state, 1.0); });
        const double time = median_seconds(3, [&] {
            state = vorn::zero_state(n);
            vorn::apply_circuit(state, qft, map, nullptr);
        });
        std::printf("  %u thread%s: %.3f s (%.0f baseline passes)\n", threads, threads == 1 ? " " : "s", time,
                    time / baseline);
    }
}

vorn::Circuit qft_circuit(std::size_t n) {
    vorn::Circuit qft(n, "qft");
    for (std::size_t j = n; j-- > 0;) {
        qft.h(j);
        for (std::size_t k = j; k-- > 0;)
            qft.cp(k, j, std::numbers::pi / std::ldexp(1.0, static_cast<int>(j - k)));
    }
    return qft;
}

// A random u on every qubit, then a brick layer of cx, `depth` times.
vorn::Circuit random_circuit(std::size_t n, std::size_t depth) {
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> angle(0.0, 2 * std::numbers::pi);
    vorn::Circuit circuit(n, "random");
    for (std::size_t layer = 0; layer < depth; ++layer) {
        for (std::size_t q = 0; q < n; ++q) circuit.u(q, angle(rng), angle(rng), angle(rng));
        for (std::size_t q = layer % 2; q + 1 < n; q += 2) circuit.cx(q, q + 1);
    }
    return circuit;
}

// Whole circuits under the exact rule and under wide fusion with each block width: the figure that
// chose the default width. Passes counts the plan's steps (each one sweep over the state).
void wide_fusion_timing(std::size_t n) {
    std::vector<std::size_t> map(n);
    for (std::size_t q = 0; q < n; ++q) map[q] = q;
    for (const vorn::Circuit& circuit : {qft_circuit(n), random_circuit(n, 20)}) {
        std::printf("\n%s of %zu qubits (%zu gates), from the zero state, median of 3:\n",
                    circuit.name().c_str(), n, circuit.dag().nodes.size());
        const vorn::internal::Program program = vorn::internal::lower(circuit, map, n);
        for (unsigned threads : {1u, 2u}) {
            vorn::set_num_threads(threads);
            State state = vorn::zero_state(n);
            const double baseline = median_seconds(3, [&] { baseline_pass(state, 1.0); });
            std::printf("  %u thread%s (baseline pass %.2f ms):", threads, threads == 1 ? " " : "s",
                        baseline * 1e3);
            auto time_of = [&](vorn::RunOptions options) {
                return median_seconds(3, [&] {
                    state = vorn::zero_state(n);
                    vorn::apply_circuit(state, circuit, map, nullptr, options);
                });
            };
            if (n < 24) std::printf(" exact %.3f s;", time_of({}));
            for (std::size_t k = 3; k <= 6; ++k) {
                const std::size_t passes = vorn::internal::plan_wide(program, k).size();
                std::printf(" k=%zu %.3f s (%zu passes);", k, time_of({vorn::Fusion::Wide, k}), passes);
            }
            std::printf("\n");
        }
    }
}

// The two wide-fusion planners side by side on the same circuits: passes, weighted cost, the
// widths of the dense blocks, and the run time of each plan (interleaved, best of `rounds`), plus
// the serial part (planning and block matrices) on its own.
void planner_comparison(std::size_t n, int rounds) {
    std::vector<std::size_t> map(n);
    for (std::size_t q = 0; q < n; ++q) map[q] = q;
    for (const vorn::Circuit& circuit : {qft_circuit(n), random_circuit(n, 20)}) {
        const vorn::internal::Program program = vorn::internal::lower(circuit, map, n);
        std::printf("\n%s of %zu qubits, block width 4:\n", circuit.name().c_str(), n);
        using Plan = std::vector<vorn::internal::WideStep>;
        const Plan plans[2] = {vorn::internal::plan_in_program_order(program, 4),
                               vorn::internal::plan_by_closure(program, 4)};
        const char* names[2] = {"program order", "closure"};
        for (int p = 0; p < 2; ++p) {
            std::size_t widths[8] = {};
            std::size_t diagonal = 0, single = 0;
            for (const auto& step : plans[p]) {
                if (step.kind == vorn::internal::WideStep::Kind::dense)
                    ++widths[std::min<std::size_t>(step.qubits.size(), 7)];
                if (step.kind == vorn::internal::WideStep::Kind::diagonal) ++diagonal;
                if (step.kind == vorn::internal::WideStep::Kind::gate) ++single;
            }
            std::printf(
                "  %-13s %4zu passes, cost %6.1f; dense by width 1-6: %zu %zu %zu %zu %zu %zu; diagonal %zu; "
                "single gates %zu\n",
                names[p], plans[p].size(), vorn::internal::plan_cost(plans[p]), widths[1], widths[2],
                widths[3], widths[4], widths[5], widths[6], diagonal, single);
        }
        std::printf(
            "  trips to memory with runs of blocks chunk by chunk (chunks of %zu qubits): program order %zu, "
            "closure %zu\n",
            vorn::internal::wide_chunk_qubits, vorn::internal::memory_trips(plans[0], n),
            vorn::internal::memory_trips(plans[1], n));
        const double plan_time = median_seconds(5, [&] { (void)vorn::internal::plan_wide(program, 4); });
        std::printf("  planning both: %.2f ms\n", plan_time * 1e3);
        for (unsigned threads : {1u, 2u}) {
            vorn::set_num_threads(threads);
            // Beside the two plans: the graph plan without chunks (every block its own trip to
            // memory), and the cheaper plan as run() takes it from the zero state (its first blocks
            // written as one product state).
            double best[4] = {1e30, 1e30, 1e30, 1e30};
            for (int round = 0; round < rounds; ++round) {
                for (int p = 0; p < 4; ++p) {
                    State state = vorn::zero_state(n);
                    const auto start = Clock::now();
                    if (p < 2) {
                        vorn::internal::run_plan(state, program, plans[p], nullptr);
                    } else if (p == 2) {
                        vorn::internal::run_plan(state, program, plans[1], nullptr, false, 0);
                    } else {
                        vorn::internal::run_wide(state, program, nullptr, {vorn::Fusion::Wide, 4}, true);
                    }
                    best[p] = std::min(best[p], std::chrono::duration<double>(Clock::now() - start).count());
                }
            }
            std::printf(
                "  %u thread%s: program order %.3f s, closure %.3f s (ratio %.2f); closure without chunks "
                "%.3f s; from |0> with the product start %.3f s; best of %d\n",
                threads, threads == 1 ? " " : "s", best[0], best[1], best[0] / best[1], best[2], best[3],
                rounds);
        }
    }
}

void stabilizer_timing() {
    const std::size_t n = 500;
    vorn::Circuit circuit(n, "clifford");
    std::mt19937 rng(2024);
    std::uniform_int_distribution<std::size_t> qubit(0, n - 1);
    std::uniform_int_distribution<int> kind(0, 9);
    for (int g = 0; g < 5000; ++g) {
        const std::size_t a = qubit(rng);
        std::size_t b = qubit(rng);
        while (b == a) b = qubit(rng);
        switch (kind(rng)) {
            case 0:
                circuit.h(a);
                break;
            case 1:
                circuit.s(a);
                break;
            case 2:
                circuit.sdg(a);
                break;
            case 3:
                circuit.x(a);
                break;
            case 4:
                circuit.y(a);
                break;
            case 5:
                circuit.z(a);
                break;
            case 6:
                circuit.cz(a, b);
                break;
            case 7:
                circuit.swap(a, b);
                break;
            default:
                circuit.cx(a, b);
                break;
        }
    }
    circuit.measure_all();
    std::printf(
        "\nStabilizer: random Clifford circuit of %zu qubits and 5000 gates, then 10 shots of %zu "
        "measurements:\n",
        n, n);
    std::unique_ptr<vorn::Simulation> simulation;
    const double build = median_seconds(3, [&] { simulation = vorn::make_stabilizer_simulation(circuit); });
    std::mt19937 engine(7);
    const double shots = median_seconds(3, [&] {
        for (int shot = 0; shot < 10; ++shot) simulation->sample(engine);
    });
    std::printf("  evolve the tableau: %.2f ms; 10 shots: %.2f ms; total %.2f ms\n", build * 1e3, shots * 1e3,
                (build + shots) * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
    // By default OpenMP's idle workers spin for a while after each loop. Interleaved with the pool's
    // passes, a spinning worker holds a core the pool needs, and a short pass (a float state) then
    // measures the spin rather than the kernel. libgomp reads its policy when it loads, before main,
    // so the program runs itself again with the policy set, unless the caller chose one.
    if (std::getenv("OMP_WAIT_POLICY") == nullptr && setenv("OMP_WAIT_POLICY", "passive", 1) == 0)
        execv("/proc/self/exe", argv);
    std::vector<std::size_t> sizes;
    bool only_fusion = false, only_plans = false, only_kernels = false, only_single = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--single") {
            only_single = true;
        } else if (std::string(argv[i]) == "--kernels") {
            only_kernels = true;
        } else if (std::string(argv[i]) == "--fusion") {
            only_fusion = true;
        } else if (std::string(argv[i]) == "--plans") {
            only_plans = true;
        } else if (std::string(argv[i]) == "--kernels") {
            only_kernels = true;
        } else {
            sizes.push_back(static_cast<std::size_t>(std::atoi(argv[i])));
        }
    }
    if (only_plans) {
        for (std::size_t n : sizes) planner_comparison(n, 3);
        return 0;
    }
    if (only_single) {
        for (std::size_t n : sizes) {
            for (unsigned threads : {1u, 2u}) single_kernel_table(n, threads);
        }
        return 0;
    }
    if (only_fusion) {
        for (std::size_t n : sizes) wide_fusion_timing(n);
        return 0;
    }
    if (only_kernels) {
        for (std::size_t n : sizes) {
            for (unsigned threads : {1u, 2u}) kernel_table(n, threads);
        }
        return 0;
    }
    if (sizes.empty()) sizes = {20, 24, 26};
    std::printf(
        "Kernel passes as a ratio to the baseline pass (goal: h, x, rz, cx, cp <= 1.25x at 24 and 26 qubits;"
        " fused 3-qubit <= 3x)\n");
    for (std::size_t n : sizes) {
        for (unsigned threads : {1u, 2u}) kernel_table(n, threads);
    }
    if (only_kernels) return 0;
    std::printf("\n");
    for (std::size_t n : sizes) zero_state_timing(n);
    qft_timing(24);
    for (std::size_t n : sizes) wide_fusion_timing(n);
    stabilizer_timing();
    return 0;
}
