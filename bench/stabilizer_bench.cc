// Stabilizer back end timings, row by row, for the side-by-side comparison with Stim that
// bench/stabilizer_vs_stim.py prints (run both with `bash scripts/bench_stabilizer.sh`).
//
//   stabilizer_bench DIR [REPEATS] [ROW...]
//
// For every row: builds the circuit, times make_stabilizer_simulation (evolving the tableau) and
// then the shots (every qubit measured, all shots from one sample_many call), each the best
// of REPEATS runs (default 3; fewer for a run past 30 s), and writes the circuit's gates to
// DIR/ROW.stim in Stim's circuit language so that the peer runs exactly the same gates. Prints one
// tab-separated line per row: name, qubits, gates, shots, then processor seconds to evolve and for
// all shots, then the same two in wall time.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "vorn/circuit.h"
#include "vorn/simulation.h"

namespace {

using Clock = std::chrono::steady_clock;
using vorn::Circuit;

// Processor time of this thread: on a machine shared with other work, wall time mostly measures
// how long the thread waited for a core.
double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct Times {
    double cpu = 1e300;
    double wall = 1e300;
};

// The best of `repeats` runs, in processor time and in wall time (each its own best); fewer runs
// once 30 s of wall time are spent, but at least one.
Times best_seconds(int repeats, const std::function<void()>& f) {
    Times best;
    double spent = 0.0;
    for (int i = 0; i < repeats && spent < 30.0; ++i) {
        const auto start = Clock::now();
        const double cpu_start = thread_seconds();
        f();
        best.cpu = std::min(best.cpu, thread_seconds() - cpu_start);
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        best.wall = std::min(best.wall, wall);
        spent += wall;
    }
    return best;
}

struct Row {
    std::string name;
    std::size_t shots;
    Circuit circuit;
};

// A seeded random Clifford circuit of every single- and two-qubit kind the back end knows.
Circuit random_clifford(std::size_t n, std::size_t gates) {
    Circuit c(n);
    std::mt19937 rng(2024);
    std::uniform_int_distribution<std::size_t> qubit(0, n - 1);
    for (std::size_t g = 0; g < gates; ++g) {
        const std::size_t a = qubit(rng);
        std::size_t b = qubit(rng);
        while (b == a) b = qubit(rng);
        switch (rng() % 10) {
            case 0:
                c.h(a);
                break;
            case 1:
                c.s(a);
                break;
            case 2:
                c.sdg(a);
                break;
            case 3:
                c.x(a);
                break;
            case 4:
                c.y(a);
                break;
            case 5:
                c.z(a);
                break;
            case 6:
                c.cz(a, b);
                break;
            case 7:
                c.cy(a, b);
                break;
            case 8:
                c.swap(a, b);
                break;
            default:
                c.cx(a, b);
                break;
        }
    }
    return c;
}

// GHZ as a chain (cx from each qubit to the next) or fanned out (cx from qubit 0 to every other).
Circuit ghz(std::size_t n, bool chain) {
    Circuit c(n);
    c.h(0);
    for (std::size_t q = 1; q < n; ++q) c.cx(chain ? q - 1 : 0, q);
    return c;
}

// The circuit's gates in Stim's circuit language (measurements left out: the peer measures every
// qubit itself, as the shots here do).
void write_stim(const Circuit& c, const std::string& path) {
    std::ofstream out(path);
    for (const vorn::DagNode& node : c.dag().nodes) {
        const vorn::Gate& g = node.gate;
        const char* name = nullptr;
        switch (g.kind) {
            case vorn::GateKind::h:
                name = "H";
                break;
            case vorn::GateKind::x:
                name = "X";
                break;
            case vorn::GateKind::y:
                name = "Y";
                break;
            case vorn::GateKind::z:
                name = "Z";
                break;
            case vorn::GateKind::s:
                name = "S";
                break;
            case vorn::GateKind::sdg:
                name = "S_DAG";
                break;
            case vorn::GateKind::cx:
                name = "CX";
                break;
            case vorn::GateKind::cy:
                name = "CY";
                break;
            case vorn::GateKind::cz:
                name = "CZ";
                break;
            case vorn::GateKind::swap:
                name = "SWAP";
                break;
            default:
                continue;
        }
        out << name;
        for (std::size_t q : g.qubits) out << ' ' << q;
        out << '\n';
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DIR [REPEATS] [ROW...]\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    std::vector<std::string> wanted(argv + std::min(argc, 3), argv + argc);

    std::vector<Row> rows;
    const auto add = [&](std::string name, std::size_t shots, const std::function<Circuit()>& make) {
        if (wanted.empty() || std::find(wanted.begin(), wanted.end(), name) != wanted.end()) {
            rows.push_back({std::move(name), shots, make()});
        }
    };
    add("clifford_500q_5000g", 1000, [] { return random_clifford(500, 5000); });
    add("ghz_fanout_1000q", 100, [] { return ghz(1000, false); });
    add("ghz_chain_1000q", 100, [] { return ghz(1000, true); });
    add("ghz_fanout_10000q", 100, [] { return ghz(10000, false); });
    add("ghz_chain_10000q", 100, [] { return ghz(10000, true); });

    for (Row& row : rows) {
        write_stim(row.circuit, dir + "/" + row.name + ".stim");
        const std::size_t gates = row.circuit.dag().nodes.size();
        row.circuit.measure_all();
        std::unique_ptr<vorn::Simulation> simulation;
        const Times build =
            best_seconds(repeats, [&] { simulation = vorn::make_stabilizer_simulation(row.circuit); });
        std::mt19937 engine(7);
        const Times shots = best_seconds(repeats, [&] { simulation->sample_many(engine, row.shots); });
        std::printf("%s\t%zu\t%zu\t%zu\t%.6f\t%.6f\t%.6f\t%.6f\n", row.name.c_str(), row.circuit.n_qubits(),
                    gates, row.shots, build.cpu, shots.cpu, build.wall, shots.wall);
        std::fflush(stdout);
    }
    return 0;
}
