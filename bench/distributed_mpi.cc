// The split state under mpirun: time, traffic and memory per process of a layered circuit, against
// the lower bound on exchanges and against the memory goal (the slice plus two exchange buffers).
// The circuit is "layers" (a u on every qubit, then a brick of cx, global qubits included) or
// "controlled" (Hadamards on every qubit, then layers of controlled rotations whose controls are the
// top four qubits and whose targets are the others, with a brick of cx below them, and Hadamards
// again: the shape of phase estimation, where the top qubits mostly control). "single" runs in
// single precision. "apart" makes each exchange whole before the pass that follows it, instead of
// running that pass on each chunk as it arrives where the pass allows it: the two orders side by
// side. scripts/bench_distributed.sh runs it with 1, 2 and 4 processes and prints the comparison.
//
//   mpirun -np P distributed_mpi QUBITS LAYERS [exact|wide] [layers|controlled] [double|single] [apart]
#include <mpi.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <random>
#include <string>

#include "distributed/split_run.h"
#include "vorn/distributed.h"
#include "vorn/mpi.h"

namespace {

vorn::Circuit layered(std::size_t n, std::size_t layers) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> angle(0.0, 2 * std::numbers::pi);
    vorn::Circuit circuit(n, "layers");
    for (std::size_t layer = 0; layer < layers; ++layer) {
        for (std::size_t q = 0; q < n; ++q) circuit.u(q, angle(rng), angle(rng), angle(rng));
        for (std::size_t q = layer % 2; q + 1 < n; q += 2) circuit.cx(q, q + 1);
    }
    return circuit;
}

vorn::Circuit controlled(std::size_t n, std::size_t layers) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> angle(0.0, 2 * std::numbers::pi);
    vorn::Circuit circuit(n, "controlled");
    for (std::size_t q = 0; q < n; ++q) circuit.h(q);
    for (std::size_t layer = 0; layer < layers; ++layer) {
        for (std::size_t q = 0; q + 4 < n; ++q) circuit.cu(n - 1 - q % 4, q, angle(rng), angle(rng), angle(rng));
        for (std::size_t q = layer % 2; q + 5 < n; q += 2) circuit.cx(q, q + 1);
    }
    for (std::size_t q = 0; q < n; ++q) circuit.h(q);
    return circuit;
}

bool has_argument(int argc, char** argv, const char* word) {
    for (int i = 3; i < argc; ++i)
        if (std::strcmp(argv[i], word) == 0) return true;
    return false;
}

double peak_resident_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

}  // namespace

int main(int argc, char** argv) {
    MPI_Init(&argc, &argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: distributed_mpi QUBITS LAYERS [exact|wide] [layers|controlled] [double|single] "
                             "[apart]\n");
        MPI_Abort(MPI_COMM_WORLD, 2);
    }
    const std::size_t n = std::strtoul(argv[1], nullptr, 10);
    const std::size_t layers = std::strtoul(argv[2], nullptr, 10);
    const bool wide = has_argument(argc, argv, "wide");
    const bool single = has_argument(argc, argv, "single");
    const bool shape_controlled = has_argument(argc, argv, "controlled");
    const bool apart = has_argument(argc, argv, "apart");
    vorn::MpiCommunicator comm(MPI_COMM_WORLD);
    const vorn::Circuit circuit = shape_controlled ? controlled(n, layers) : layered(n, layers);
    vorn::RunOptions options{wide ? vorn::Fusion::Wide : vorn::Fusion::Exact, 0};
    if (single) options.precision = vorn::Precision::Single;

    MPI_Barrier(MPI_COMM_WORLD);
    const auto start = std::chrono::steady_clock::now();
    const vorn::DistributedState state =
        vorn::internal::run_distributed_with(circuit, comm, options, {0, !apart});
    MPI_Barrier(MPI_COMM_WORLD);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    double peak = peak_resident_mib(), most = 0.0, exchange_seconds = state.stats.exchange_seconds, slowest = 0.0;
    MPI_Reduce(&peak, &most, 1, MPI_DOUBLE, MPI_MAX, 0, MPI_COMM_WORLD);
    MPI_Reduce(&exchange_seconds, &slowest, 1, MPI_DOUBLE, MPI_MAX, 0, MPI_COMM_WORLD);
    if (comm.rank() == 0) {
        const vorn::ExchangeStats& s = state.stats;
        const double slice_mib =
            static_cast<double>(state.local.size()) * (single ? 8.0 : 16.0) / static_cast<double>(1 << 20);
        const double buffers_mib = comm.size() > 1 ? 2.0 * std::min(slice_mib / 2, 16.0) : 0.0;
        std::printf("%zu qubits, %zu layers (%s), %s, %s%s, %d processes x %s threads: %.2f s\n", n, layers,
                    shape_controlled ? "controlled" : "layers", wide ? "wide" : "exact", single ? "single" : "double",
                    apart ? ", exchanges apart" : "", comm.size(),
                    std::getenv("VORN_NUM_THREADS") ? std::getenv("VORN_NUM_THREADS") : "1", seconds);
        std::printf("  exchanges %zu (fewest possible %zu, old bound %zu), %.2f per layer, %zu with the next pass "
                    "on each chunk; %.1f MiB sent per process (fewest %.1f); %.3f s in exchanges, %.1f ms each\n",
                    s.exchanges, s.fewest_exchanges, s.lower_bound_exchanges,
                    static_cast<double>(s.exchanges) / static_cast<double>(layers), s.overlapped_exchanges,
                    static_cast<double>(s.bytes_per_process) / (1 << 20),
                    static_cast<double>(s.fewest_exchanges) * slice_mib / 2, slowest,
                    s.exchanges ? 1000.0 * slowest / static_cast<double>(s.exchanges) : 0.0);
        // The readout's sums (a double per local amplitude) are counted before the run but made only
        // by shots and expectation values, which this program does not ask for.
        std::printf("  peak resident %.0f MiB per process; goal: slice %.0f MiB + buffers %.0f MiB "
                    "(+ %.0f MiB of sums while reading out)\n",
                    most, slice_mib, buffers_mib, static_cast<double>(state.local.size()) * 8.0 / (1 << 20));
    }
    MPI_Finalize();
    return 0;
}
