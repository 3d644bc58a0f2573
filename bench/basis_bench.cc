// Whole-circuit time of one circuit in two gate bases: u and cx, and the hardware basis rz, sx
// and cx that transpilers write, where each u becomes five gates (rz, sx, rz, sx, rz).
//
// Build and run (Release, from the repository root):
//   bash scripts/bench_basis.sh           # 20 and 24 qubits
//   bash scripts/bench_basis.sh 22        # only the listed sizes
//
// Goal: the rz/sx/cx circuit runs within 1.2x of the u/cx circuit (the runner fuses the five
// single-qubit gates into one pass). Each figure is the median of several runs, the ratio taken in
// the same process.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "vorn/circuit.h"
#include "vorn/simulation.h"
#include "vorn/statevector.h"

namespace {

constexpr double pi = 3.141592653589793;

struct Pair {
    vorn::Circuit u_basis;
    vorn::Circuit hardware_basis;
};

// Layers of a random u on every qubit and a brick of cx; u(theta, phi, lambda) is
// rz(phi + pi) sx rz(theta + pi) sx rz(lambda) up to a global phase.
Pair random_pair(std::size_t n, int layers, unsigned seed) {
    std::mt19937 engine(seed);
    std::uniform_real_distribution<double> angle(-pi, pi);
    Pair pair{vorn::Circuit(n), vorn::Circuit(n)};
    for (int layer = 0; layer < layers; ++layer) {
        for (std::size_t q = 0; q < n; ++q) {
            const double theta = angle(engine), phi = angle(engine), lambda = angle(engine);
            pair.u_basis.u(q, theta, phi, lambda);
            pair.hardware_basis.rz(q, lambda);
            pair.hardware_basis.sx(q);
            pair.hardware_basis.rz(q, theta + pi);
            pair.hardware_basis.sx(q);
            pair.hardware_basis.rz(q, phi + pi);
        }
        for (std::size_t q = layer % 2; q + 1 < n; q += 2) {
            pair.u_basis.cx(q, q + 1);
            pair.hardware_basis.cx(q, q + 1);
        }
    }
    return pair;
}

double median_seconds(const vorn::Circuit& circuit, int repetitions) {
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const vorn::State state = vorn::run(circuit);
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (state.amplitudes.empty()) std::abort();
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// |<a|b>|: 1 when the states agree up to a global phase.
double overlap(const vorn::State& a, const vorn::State& b) {
    std::complex<double> sum = 0.0;
    for (std::size_t i = 0; i < a.amplitudes.size(); ++i) sum += std::conj(a.amplitudes[i]) * b.amplitudes[i];
    return std::abs(sum);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::size_t> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(static_cast<std::size_t>(std::atoi(argv[i])));
    if (sizes.empty()) sizes = {20, 24};
    const int layers = 10;
    std::printf("| qubits | threads | u/cx | rz/sx/cx | ratio (goal <= 1.20) | |<u|hw>| |\n|---|---|---|---|---|---|\n");
    for (unsigned threads : {1u, 2u}) {
        vorn::set_num_threads(threads);
        for (std::size_t n : sizes) {
            const Pair pair = random_pair(n, layers, 7);
            const int repetitions = n <= 20 ? 7 : 3;
            const double u_time = median_seconds(pair.u_basis, repetitions);
            const double hw_time = median_seconds(pair.hardware_basis, repetitions);
            const double agree = overlap(vorn::run(pair.u_basis), vorn::run(pair.hardware_basis));
            std::printf("| %zu | %u | %.1f ms | %.1f ms | %.2f %s | %.12f |\n", n, threads, 1e3 * u_time,
                        1e3 * hw_time, hw_time / u_time, hw_time / u_time <= 1.2 ? "met" : "MISSED", agree);
        }
    }
    return 0;
}
