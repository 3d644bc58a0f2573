#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "vorn/circuit.h"
#include "vorn/export.h"
#include "vorn/simulation.h"
#include "vorn/statevector.h"

// One state vector split over 2^k processes, for states that outgrow one machine. Process r holds
// the amplitudes whose top k index bits spell r; a map from circuit qubits to index bits lets a
// gate that mixes amplitudes across a top ("global") qubit first swap that qubit with a local one,
// each process exchanging half of its slice with one partner. Every result (the gathered state,
// shots, expectation values) is the single-process result to the last bit, for any process and
// thread count: each amplitude gets the very kernel arithmetic it gets in one process, and every
// sum runs in the single-process order, handed from process to process.
//
// The processes talk through a Communicator: over MPI in the optional Vorn::mpi library
// (vorn/mpi.h, in src/mpi/include), or simulated inside one process (run_in_process), which is how
// the tests check the algorithm on every build. Every process calls the same functions in the same
// order.
namespace vorn {

// What the distributed algorithm asks of the processes. Point-to-point messages are at most
// max_message_bytes each; broadcast, all_min and gather have defaults made of them, which an
// implementation may replace with its own collectives.
class VORN_API Communicator {
public:
    virtual ~Communicator();
    virtual int rank() const = 0;
    virtual int size() const = 0;
    // Sends `bytes` bytes to `partner` and receives as many from it, in one step.
    virtual void exchange(const void* send, void* receive, std::size_t bytes, int partner) = 0;
    // The same split in two, so that the caller can work while the bytes travel: start_exchange
    // starts one and may return before it is done; finish_exchange waits for the oldest exchange
    // started and not yet finished, after which its receive buffer holds the partner's bytes and
    // its send buffer may be written again. At most two are in flight at once. The defaults make
    // the whole exchange in finish_exchange.
    virtual void start_exchange(const void* send, void* receive, std::size_t bytes, int partner);
    virtual void finish_exchange();
    virtual void send(const void* data, std::size_t bytes, int to) = 0;
    virtual void receive(void* data, std::size_t bytes, int from) = 0;
    // Root's `bytes` bytes to every process.
    virtual void broadcast(void* data, std::size_t bytes, int root);
    // values[i] becomes the smallest values[i] of all processes, on every process.
    virtual void all_min(std::uint64_t* values, std::size_t count);

private:
    struct Pending {
        const void* send;
        void* receive;
        std::size_t bytes;
        int partner;
    };
    std::deque<Pending> pending_;  // the defaults' exchanges started and not yet made
};

// The largest point-to-point message: 16 MiB, far below the 2^31 elements that Open MPI 4's int
// counts allow, so that two exchange buffers stay a small part of a process's memory.
inline constexpr std::size_t max_message_bytes = std::size_t{1} << 24;

// Calls body(communicator) on `processes` threads, each playing one process of a simulated world,
// and returns when all have returned; the first exception any call throws is rethrown then. The
// messages are copies between the threads' buffers.
VORN_API void run_in_process(int processes, const std::function<void(Communicator&)>& body);

// The traffic of one distributed run, the same on every process.
struct ExchangeStats {
    std::size_t exchanges = 0;        // index-bit swaps, each half the slice to and from one partner
    std::size_t bytes_per_process = 0;  // bytes each process sent (and received) in them
    // A lower bound on the exchanges of any schedule that ends in the starting layout: each global
    // qubit that some pass needs local leaves its index bit once and comes back once.
    std::size_t lower_bound_exchanges = 0;
    // The fewest exchanges any schedule of swaps that keeps the lowest ten index bits in place can
    // make for this run's passes: the local bits are a cache of fixed size and each exchange brings one
    // qubit in and sends one out, so the optimum of offline paging over the passes' needs (and the
    // starting layout at every restore point and at the end) bounds it. The planner meets it with
    // one global qubit; with more it may add trips that put global qubits back at their own bits.
    std::size_t fewest_exchanges = 0;
    // Exchanges whose following pass ran on each chunk as it arrived, while the next chunk travelled
    // (where the pass's other qubits lie inside a chunk's bits); the others finish before their pass.
    std::size_t overlapped_exchanges = 0;
    std::size_t passes = 0;  // passes over the state (fused blocks, diagonal runs, lone gates)
    double exchange_seconds = 0.0;  // wall time this process spent in the exchanges
};

// A state split over the processes of a communicator, in the starting layout (circuit qubit q is
// index bit q): `local` holds amplitudes [rank * 2^(n-k), (rank + 1) * 2^(n-k)), in the precision
// the run asked for (RunOptions::precision).
struct VORN_API DistributedState {
    std::size_t n_qubits = 0;
    std::size_t global_qubits = 0;  // k: the top k index bits number the process
    int rank = 0;
    State local;
    // Whether each process computed the whole (small) state and kept its slice; see run.
    bool replicated = false;
    ExchangeStats stats;
    // The circuit's (qubit, classical bit) measurement pairs and classical-bit count, for shots.
    std::vector<std::pair<std::size_t, std::size_t>> measurements;
    std::size_t n_clbits = 0;

    std::size_t first_index() const { return static_cast<std::size_t>(rank) << (n_qubits - global_qubits); }
};

// Runs a circuit from |0...0> split over the communicator's processes, as run(circuit, options)
// does on one. The process count must be a power of two and at most 2^(n-1): any other count gives
// the same std::invalid_argument on every process before any message. A slice of fewer than 2^16
// amplitudes is computed whole on every process instead (no messages; `replicated`): the swaps keep
// the lowest qubits in place and need six more local qubits to work with. The memory check counts
// the slice, the two exchange buffers and the readout's sums (a double per local amplitude), on
// every process (StateMemoryError on all, as zero_state). In single precision (options.precision)
// the slice is complex64 and the exchanges move 8-byte amplitudes; every result is then the
// single-process single-precision run's to the last bit.
VORN_API DistributedState run_distributed(const Circuit& circuit, Communicator& comm,
                                          const RunOptions& options = {});

// The states a split run captured at its probes, (label, state) in circuit order, each in the
// starting layout.
using DistributedProbes = std::vector<std::pair<std::string, DistributedState>>;

// The final state and the probes' states, split: run_with_probes(circuit) (the exact rule) over the
// communicator's processes, each probe's state the single-process one to the last bit, on every
// process its own slice. Before each probe the qubits go back to their own index bits, which may
// cost exchanges (counted in the stats); each capture is a copy of the slice, checked on every
// process first (StateMemoryError on all when one lacks the room). gather a probe's state to read it
// whole.
struct DistributedProbeRun {
    DistributedState final;
    DistributedProbes probes;
};
VORN_API DistributedProbeRun run_with_probes(const Circuit& circuit, Communicator& comm);

// The whole state on `root` (an empty state elsewhere).
VORN_API State gather(const DistributedState& state, Communicator& comm, int root = 0);

// `shots` shots as sample_many(circuit, engine, shots, Method::StateVector) draws them, table and
// all, on every process. The draws come from root's engine (0) and are shared; the other processes'
// engines are not touched.
VORN_API std::vector<std::uint8_t> sample_many(const DistributedState& state, Communicator& comm,
                                               std::mt19937& engine, std::size_t shots);
// The same shots packed into keys (classical bit b is bit b of the key), at most 64 classical bits.
VORN_API std::vector<std::uint64_t> sample_keys(const DistributedState& state, Communicator& comm,
                                                std::mt19937& engine, std::size_t shots);

// expval(gathered state, pauli) to the last bit, on every process.
VORN_API double expval(const DistributedState& state, Communicator& comm, const std::string& pauli);
VORN_API double expval(const DistributedState& state, Communicator& comm, const Hamiltonian& hamiltonian);

}  // namespace vorn
