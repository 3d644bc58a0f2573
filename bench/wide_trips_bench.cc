// Where the time of a wide-fusion run goes, trip by trip, in double and in single precision.
//
// Build (Release) and run from the repository root:
//   cmake --build build-bench --target wide_trips_bench && build-bench/bench/wide_trips_bench 24 [threads]
//
// The random circuit of kernels_bench (a random u on every qubit, then a brick layer of cx, depth
// 20) is planned as run() plans it, and the plan is run trip by trip the way run_plan runs it: a run
// of dense blocks that fit one chunk shape goes chunk by chunk, every other step is a pass of its
// own. Each trip is timed in both precisions, interleaved, median of the repetitions; the trips are
// then summed by kind (chunked runs by how many of their blocks hold qubit 0 or 1, single passes by
// width and lowest qubit). The ratio double / single per kind says which kind keeps the whole run
// from its goal of 1.6x. The trips are those of a double state (run_plan runs a single-precision
// state without the chunks of the top qubits: see wide_runner.cc); the last line times run_plan
// itself in each precision, from |0...0>.
//
// Other tables: --blocks N (runs of 4-qubit blocks by placement), --chunks N (run_plan by chunk
// size), --shapes N (blocks on the top qubits by chunk shape, and one pass each).

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "statevector/kernels.h"
#include "statevector/program.h"
#include "statevector/wide_fusion.h"
#include "vorn/circuit.h"
#include "vorn/statevector.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace vorn::internal;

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

// One trip to memory: the steps it applies and the chunk shape they share (none: one step alone).
struct Trip {
    std::vector<std::size_t> steps;
    bool chunked = false;
    ChunkShape shape{0, 0};
    std::string kind;
};

// The shapes run_plan offers on n qubits (see wide_runner.cc).
std::vector<ChunkShape> shapes_of(std::size_t n) {
    const std::size_t c = wide_chunk_qubits;
    if (n < c + 3) return {};
    const std::size_t low_run = std::min<std::size_t>(6, c / 2);
    return {{c, n}, {low_run, n - (c - low_run)}};
}

std::string kind_of(const std::vector<WideStep>& plan, const Trip& trip) {
    char text[160];
    if (trip.chunked) {
        std::size_t low[3] = {};  // blocks whose lowest qubit is 0, 1, 2 or above
        for (std::size_t s : trip.steps) {
            const std::size_t lowest = *std::min_element(plan[s].qubits.begin(), plan[s].qubits.end());
            ++low[std::min<std::size_t>(lowest, 2)];
        }
        std::snprintf(text, sizeof text, "chunked run (%s shape), blocks lowest q0/q1/q2+: %zu/%zu/%zu",
                      trip.shape.low == wide_chunk_qubits ? "low" : "high", low[0], low[1], low[2]);
        return text;
    }
    const WideStep& step = plan[trip.steps[0]];
    if (step.kind == WideStep::Kind::dense) {
        const std::size_t lowest = *std::min_element(step.qubits.begin(), step.qubits.end());
        std::snprintf(text, sizeof text, "dense %zu-qubit pass, lowest qubit %s", step.qubits.size(),
                      lowest == 0 ? "0" : lowest == 1 ? "1" : "2+");
        return text;
    }
    return step.kind == WideStep::Kind::diagonal ? "diagonal pass" : "gate pass";
}

std::vector<Trip> trips_of(const std::vector<WideStep>& plan, const std::vector<bool>& done, std::size_t n) {
    const std::vector<ChunkShape> shapes = shapes_of(n);
    std::vector<Trip> trips;
    std::size_t current = ~std::size_t{0};
    for (std::size_t s : execution_order(plan, done, n, wide_chunk_qubits)) {
        if (plan[s].kind == WideStep::Kind::fence || plan[s].kind == WideStep::Kind::probe) continue;
        unsigned fits = 0;
        if (plan[s].kind == WideStep::Kind::dense) {
            for (std::size_t i = 0; i < shapes.size(); ++i)
                if (fits_chunks(plan[s].qubits, shapes[i])) fits |= 1u << i;
        }
        if (current != ~std::size_t{0} && ((fits >> current) & 1)) {
            trips.back().steps.push_back(s);
            continue;
        }
        current = fits == 0 ? ~std::size_t{0} : static_cast<std::size_t>(std::countr_zero(fits));
        Trip trip;
        trip.steps = {s};
        if (current != ~std::size_t{0}) {
            trip.chunked = true;
            trip.shape = shapes[current];
        }
        trips.push_back(trip);
    }
    for (Trip& trip : trips) {
        if (trip.chunked && trip.steps.size() == 1) trip.chunked = false;  // run_plan runs it as one pass
        trip.kind = kind_of(plan, trip);
    }
    return trips;
}

void run_trip(vorn::State& state, const Program& program, const std::vector<WideStep>& plan, const Trip& trip) {
    if (trip.chunked) {
        std::vector<DenseBlock> blocks;
        for (std::size_t s : trip.steps) blocks.push_back({plan[s].qubits, block_matrix(program, plan[s])});
        apply_matrices_fused_in_chunks(state, blocks, trip.shape);
        return;
    }
    const WideStep& step = plan[trip.steps[0]];
    if (step.kind == WideStep::Kind::dense) {
        const std::vector<Amplitude> matrix = block_matrix(program, step);
        if (step.qubits.size() == 1) {
            apply_single(state, step.qubits[0], matrix[0], matrix[1], matrix[2], matrix[3]);
        } else {
            apply_matrix_fused(state, step.qubits, matrix);
        }
    } else if (step.kind == WideStep::Kind::diagonal) {
        apply_diagonal(state, diagonal_terms(program, step));
    } else {
        const Instruction& instruction = program[step.instructions[0]];
        apply_kind(state, instruction.kind, instruction.angles.data(), instruction.qubits.data(), LoopPolicy::pool());
    }
}

}  // namespace

// Runs of four 4-qubit blocks chunk by chunk (the low shape), all four on the same qubits, by the
// block's lowest qubit: the time per block in each precision (best of the repetitions, interleaved)
// and the ratio.
void block_table(std::size_t n, int repetitions) {
    std::mt19937 rng(4);
    std::normal_distribution<double> normal;
    std::vector<Amplitude> matrix(256);
    for (auto& e : matrix) e = {normal(rng) / 16, normal(rng) / 16};
    vorn::State states[2] = {vorn::zero_state(n), vorn::zero_state(n, vorn::Precision::Single)};
    std::printf("runs of four dense 4-qubit blocks on the same qubits, chunk by chunk, %zu qubits, per block\n", n);
    std::printf("  %-22s %10s %10s %8s\n", "qubits", "double ms", "single ms", "ratio");
    const std::vector<std::vector<std::size_t>> placements = {{0, 1, 2, 3}, {0, 2, 3, 4}, {1, 2, 3, 4},
                                                              {0, 1, 5, 9}, {1, 3, 6, 8}, {2, 3, 4, 5},
                                                              {3, 4, 5, 6}, {8, 9, 10, 11}};
    for (const std::vector<std::size_t>& qubits : placements) {
        const std::vector<DenseBlock> blocks(4, DenseBlock{qubits, matrix});
        double best[2] = {1e30, 1e30};
        for (int r = 0; r < repetitions; ++r) {
            for (int p = 0; p < 2; ++p) {
                const auto start = Clock::now();
                apply_matrices_fused_in_chunks(states[p], blocks, {wide_chunk_qubits, n});
                best[p] = std::min(best[p], std::chrono::duration<double>(Clock::now() - start).count() / 4);
            }
        }
        std::string name;
        for (std::size_t q : qubits) name += std::to_string(q) + " ";
        std::printf("  %-22s %10.2f %10.2f %7.2fx\n", name.c_str(), best[0] * 1e3, best[1] * 1e3, best[0] / best[1]);
    }
}

// The whole plan through run_plan with each chunk size, in both precisions (best of the repetitions).
void chunk_table(std::size_t n, int repetitions) {
    const vorn::Circuit circuit = random_circuit(n, 20);
    std::vector<std::size_t> map(n);
    for (std::size_t q = 0; q < n; ++q) map[q] = q;
    const Program program = lower(circuit, map, n);
    const std::vector<WideStep> plan = plan_wide(program, vorn::default_block_qubits);
    for (std::size_t chunk : {14, 15, 16, 17, 18}) {
        double best[2] = {1e30, 1e30};
        for (int r = 0; r < repetitions; ++r) {
            for (int p = 0; p < 2; ++p) {
                vorn::State state = vorn::zero_state(n, p == 0 ? vorn::Precision::Double : vorn::Precision::Single);
                const auto start = Clock::now();
                run_plan(state, program, plan, nullptr, true, chunk);
                best[p] = std::min(best[p], std::chrono::duration<double>(Clock::now() - start).count());
            }
        }
        std::printf("  chunks of %zu qubits: double %.3f s, single %.3f s\n", chunk, best[0], best[1]);
    }
}

// Runs of four 4-qubit blocks on the top qubits chunk by chunk, per chunk shape (lowest `low`
// qubits and the top `top`), in both precisions, per block, best of the repetitions.
void shape_table(std::size_t n, int repetitions) {
    std::mt19937 rng(5);
    std::normal_distribution<double> normal;
    std::vector<Amplitude> matrix(256);
    for (auto& e : matrix) e = {normal(rng) / 16, normal(rng) / 16};
    vorn::State states[2] = {vorn::zero_state(n), vorn::zero_state(n, vorn::Precision::Single)};
    std::vector<DenseBlock> blocks;
    for (std::size_t first : {n - 4, n - 6, n - 8, n - 10})
        blocks.push_back({{first, first + 1, first + 2, first + 3}, matrix});
    std::printf("four 4-qubit blocks on the top ten of %zu qubits, chunk by chunk, per block\n", n);
    const std::pair<std::size_t, std::size_t> shapes[] = {{6, 10}, {7, 10}, {8, 10}, {5, 10}};
    for (const auto& [low, top] : shapes) {
        double best[2] = {1e30, 1e30};
        for (int r = 0; r < repetitions; ++r) {
            for (int p = 0; p < 2; ++p) {
                const auto start = Clock::now();
                apply_matrices_fused_in_chunks(states[p], blocks, {low, n - top});
                best[p] = std::min(best[p], std::chrono::duration<double>(Clock::now() - start).count() / 4);
            }
        }
        std::printf("  lowest %zu and top %zu: double %.2f ms, single %.2f ms, %.2fx\n", low, top, best[0] * 1e3,
                    best[1] * 1e3, best[0] / best[1]);
    }
    double best[2] = {1e30, 1e30};
    for (int r = 0; r < repetitions; ++r) {
        for (int p = 0; p < 2; ++p) {
            const auto start = Clock::now();
            for (const DenseBlock& block : blocks) apply_matrix_fused(states[p], block.qubits, block.matrix);
            best[p] = std::min(best[p], std::chrono::duration<double>(Clock::now() - start).count() / 4);
        }
    }
    std::printf("  one pass each: double %.2f ms, single %.2f ms, %.2fx\n", best[0] * 1e3, best[1] * 1e3,
                best[0] / best[1]);
}

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--shapes") {
        vorn::set_num_threads(1);
        shape_table(argc > 2 ? static_cast<std::size_t>(std::atoi(argv[2])) : 24, 5);
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "--chunks") {
        vorn::set_num_threads(argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 1);
        chunk_table(argc > 2 ? static_cast<std::size_t>(std::atoi(argv[2])) : 24, 3);
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "--blocks") {
        vorn::set_num_threads(argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 1);
        block_table(argc > 2 ? static_cast<std::size_t>(std::atoi(argv[2])) : 22, 5);
        return 0;
    }
    const std::size_t n = argc > 1 ? static_cast<std::size_t>(std::atoi(argv[1])) : 24;
    const unsigned threads = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 1;
    const int repetitions = argc > 3 ? std::atoi(argv[3]) : 3;
    vorn::set_num_threads(threads);
    const vorn::Circuit circuit = random_circuit(n, 20);
    std::vector<std::size_t> map(n);
    for (std::size_t q = 0; q < n; ++q) map[q] = q;
    const Program program = lower(circuit, map, n);
    const std::vector<WideStep> plan = plan_wide(program, vorn::default_block_qubits);
    const std::vector<Trip> trips = trips_of(plan, std::vector<bool>(plan.size(), false), n);

    vorn::State states[2] = {vorn::zero_state(n), vorn::zero_state(n, vorn::Precision::Single)};
    // A spread state in each precision: every amplitude nonzero, as after the first layers.
    for (vorn::State& state : states) {
        std::vector<Amplitude> h = {{std::numbers::sqrt2 / 2, 0}, {std::numbers::sqrt2 / 2, 0},
                                    {std::numbers::sqrt2 / 2, 0}, {-std::numbers::sqrt2 / 2, 0}};
        for (std::size_t q = 0; q < n; ++q) apply_single(state, q, h[0], h[1], h[2], h[3]);
    }
    std::vector<std::vector<double>> times(trips.size() * 2);
    for (int r = 0; r < repetitions; ++r) {
        for (std::size_t t = 0; t < trips.size(); ++t) {
            for (int p = 0; p < 2; ++p) {
                const auto start = Clock::now();
                run_trip(states[p], program, plan, trips[t]);
                times[2 * t + p].push_back(std::chrono::duration<double>(Clock::now() - start).count());
            }
        }
    }
    struct Sum {
        std::size_t count = 0;
        double seconds[2] = {0, 0};
    };
    std::map<std::string, Sum> by_kind;
    double total[2] = {0, 0};
    for (std::size_t t = 0; t < trips.size(); ++t) {
        Sum& sum = by_kind[trips[t].kind];
        ++sum.count;
        for (int p = 0; p < 2; ++p) {
            std::vector<double>& v = times[2 * t + p];
            std::sort(v.begin(), v.end());
            sum.seconds[p] += v[v.size() / 2];
            total[p] += v[v.size() / 2];
        }
    }
    std::printf("random depth-20 circuit, %zu qubits, %u thread%s, %zu steps in %zu trips, median of %d\n", n,
                threads, threads == 1 ? "" : "s", plan.size(), trips.size(), repetitions);
    std::printf("  %-62s %5s %10s %10s %8s\n", "trip kind", "trips", "double ms", "single ms", "ratio");
    for (const auto& [kind, sum] : by_kind) {
        std::printf("  %-62s %5zu %10.1f %10.1f %7.2fx\n", kind.c_str(), sum.count, sum.seconds[0] * 1e3,
                    sum.seconds[1] * 1e3, sum.seconds[0] / sum.seconds[1]);
    }
    std::printf("  %-62s %5zu %10.1f %10.1f %7.2fx\n", "all", trips.size(), total[0] * 1e3, total[1] * 1e3,
                total[0] / total[1]);
    std::vector<double> whole[2];
    for (int r = 0; r < repetitions; ++r) {
        for (int p = 0; p < 2; ++p) {
            vorn::State state = vorn::zero_state(n, p == 0 ? vorn::Precision::Double : vorn::Precision::Single);
            const auto start = Clock::now();
            run_plan(state, program, plan, nullptr, true);
            whole[p].push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
    }
    for (std::vector<double>& v : whole) std::sort(v.begin(), v.end());
    const double d = whole[0][whole[0].size() / 2], s = whole[1][whole[1].size() / 2];
    std::printf("  %-62s %5s %10.1f %10.1f %7.2fx\n", "run_plan from |0...0> as it runs", "", d * 1e3, s * 1e3, d / s);
    return 0;
}
