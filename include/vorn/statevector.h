#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vorn/circuit.h"
#include "vorn/export.h"

namespace vorn {

// The element type of a state's amplitudes. Double is what every call uses unless asked otherwise;
// single (two float32 per amplitude) halves the memory and the memory traffic of every pass, at an
// accuracy of about 1e-7 per gate (docs/guide/precision.md derives the bound). Never chosen
// silently.
enum class Precision : std::int32_t {
    Double = 0,
    Single = 1,
};

// A dense pure state: amplitude i is the coefficient of the basis state in which qubit q is 1
// exactly when bit q of i is set (qubit 0 is the least significant bit). A double-precision state
// holds its amplitudes in `amplitudes`; a single-precision one in `single_amplitudes`, the other
// vector staying empty, so that code written for double states reads them as it always has.
struct VORN_API State {
    std::vector<std::complex<double>> amplitudes;
    std::vector<std::complex<float>> single_amplitudes{};
    Precision precision = Precision::Double;

    // One line per amplitude, "|b...b⟩: amplitude", in index order.
    std::string print() const;

    // The amplitude count and amplitude i (widened to double), whichever vector holds them: what
    // readers that serve both precisions (draws, expectation values, printing) go through.
    std::size_t size() const {
        return precision == Precision::Single ? single_amplitudes.size() : amplitudes.size();
    }
    std::complex<double> amplitude(std::size_t i) const {
        if (precision == Precision::Single) {
            const std::complex<float> a = single_amplitudes[i];
            return {static_cast<double>(a.real()), static_cast<double>(a.imag())};
        }
        return amplitudes[i];
    }
};

// (label, copy of the state) for every probe met during a run, in execution order.
using ProbeList = std::vector<std::pair<std::string, State>>;

// 2^n amplitudes, all zero but index 0. Refuses n >= 59 with std::length_error, and a state the
// available memory cannot hold with StateMemoryError, before allocating.
VORN_API State zero_state(std::size_t n_qubits);
// The same in the given precision (8 bytes an amplitude in single precision, 16 in double).
VORN_API State zero_state(std::size_t n_qubits, Precision precision);

// A state vector refused before allocation because the memory the operating system reports
// available cannot hold it. It is a std::bad_alloc, so it reaches Python as MemoryError; its
// message names the qubit count, the bytes needed and the bytes available.
class VORN_API StateMemoryError : public std::bad_alloc {
public:
    explicit StateMemoryError(const std::string& message);
    const char* what() const noexcept override;

private:
    std::shared_ptr<const std::string> message_;  // shared, so that copying never throws
};

namespace internal {
// Bytes this process may still allocate by the operating system's account: MemAvailable from
// /proc/meminfo, lowered to what every enclosing control group's memory limit leaves (the limit
// minus the usage, not counting reclaimable file pages) and to what the process's own address-space
// limit (RLIMIT_AS, from /proc/self/limits) leaves beyond what it has mapped (/proc/self/statm).
// Empty when none of these can be read.
VORN_API std::optional<std::uint64_t> available_memory_bytes();
// The same, reading /proc and /sys under `root` instead of "/" (for tests on a made-up tree).
VORN_API std::optional<std::uint64_t> available_memory_bytes_under(const std::string& root);

// Call before allocating a state vector of n qubits (or a copy of one). Throws the std::length_error
// of zero_state for n >= 59, and StateMemoryError when the 16 * 2^n bytes exceed
// available_memory_bytes(). States under 16 MiB are let through without asking the system.
VORN_API void require_state_memory(std::size_t n_qubits);
// The same for a state of the given precision: 8 * 2^n bytes in single precision.
VORN_API void require_state_memory(std::size_t n_qubits, Precision precision);
}  // namespace internal

// Threads used by the state-vector kernels, the calling thread included. 0 asks for the hardware
// concurrency. The default comes from VORN_NUM_THREADS, else 1. A count above
// internal::max_thread_count() is refused with std::invalid_argument (the count stays as it was);
// VORN_NUM_THREADS above it gives that maximum. The pool is started by the next loop: when the
// system cannot start that many threads, the loop throws std::system_error naming how many could not
// be started, and the count stays as set until set_num_threads is called again.
VORN_API void set_num_threads(unsigned n);
VORN_API unsigned num_threads();

namespace internal {
// The most threads a count may ask for: 1024, or the hardware concurrency when that is larger.
VORN_API unsigned max_thread_count();

// Calls body(begin, end) over a partition of [0, n) into contiguous ranges and returns when all
// have returned. Loops of 16384 indices or more are split over the worker pool when more than one
// thread is configured. Concurrent callers of split loops are serialised (loops that stay on the
// calling thread run without the lock); an exception thrown by the body is
// rethrown on the caller once every thread has finished. A loop started inside a pool job (a share
// of a loop, or a shot run side by side) runs whole on its own thread, and so does one that finds
// the pool running another caller's shots.
VORN_API void parallel_for(std::size_t n, const std::function<void(std::size_t, std::size_t)>& body);

// Long native work (the gates of a circuit, on either back end) calls poll_interrupt() between
// steps on the calling thread, never inside a parallel loop. It runs the check that an
// InterruptCheck installed on that thread, if any; the check may throw to abandon the work, and
// the exception leaves the call as any other failure does (a state carried through apply_circuit
// is then left part-way, a simulation being built is dropped).
class VORN_API InterruptCheck {
public:
    explicit InterruptCheck(std::function<void()> check);
    ~InterruptCheck();
    InterruptCheck(const InterruptCheck&) = delete;
    InterruptCheck& operator=(const InterruptCheck&) = delete;

private:
    std::function<void()> check_;
    const std::function<void()>* previous_;
};

VORN_API void poll_interrupt();
}  // namespace internal

// Applies a gate on the qubits listed in `qubits` (as many entries as the kind uses, in the
// record's role order): any unitary kind of the catalog. Records that are not gates (measure,
// reset, barrier, block, probe, ...) leave the state unchanged; their callers handle them.
VORN_API void apply_gate(State& state, const Gate& gate, const std::size_t* qubits);

// How a run gathers gates into passes over the state.
enum class Fusion : std::int32_t {
    // Consecutive gates that stay on the first gate's qubits, one block at a time: every result is
    // fixed to the last bit.
    Exact = 0,
    // Gates moved past gates on other qubits and gathered into dense blocks of up to
    // `RunOptions::block_qubits` qubits, and runs of diagonal gates on any qubits applied as one
    // pass, across block edges. Results agree with Exact to about 1e-12 and do not depend on the
    // thread count. Probes, measurements and barriers stay where they stand.
    Wide = 1,
};

struct RunOptions {
    Fusion fusion = Fusion::Exact;
    // The widest dense block of wide fusion, 1 to 6; 0 takes the default, the width that measured
    // fastest on a memory-bound machine.
    std::size_t block_qubits = 0;
    // Refuse, with std::invalid_argument naming the record, a circuit holding a gate angle that is
    // NaN or infinite (in a block or conditioned operation too): such an angle has no meaning, and
    // each method would otherwise make up a different answer for it. Read by simulate (and the calls
    // built on it), which always refuses such angles for Method::Trajectory and
    // Method::DensityMatrix; run and the probes pass the angle to the kernels as it is.
    bool finite_angles = false;
    // Run on the stabilizer tableau (Method::Stabilizer, and Method::Auto's choice) the rotations,
    // phase and u gates and their controlled forms whose angles are multiples of pi/2 (each within
    // 1e-12 absolute) and that are then Clifford gates up to a global phase: rz(pi/2) as s, rx(pi) as
    // x, u(pi/2, 0, pi) as h, crz(pi) as sdg on the control and cz, but not crz(pi/2) or cp(pi/2). A
    // tableau keeps no global phase; no shot or expectation value depends on one. The state vector
    // applies such a gate as it stands. is_clifford and chosen_method go by kind whatever this says.
    bool clifford_angles = false;
    // The element type of the state the run keeps: the shots, expectation values and the state
    // handed back follow it. Read by the state vector and the shot-by-shot state vectors; the
    // stabilizer and the density matrix have no use for it.
    Precision precision = Precision::Double;
};

// The width wide fusion uses when RunOptions::block_qubits is 0.
inline constexpr std::size_t default_block_qubits = 4;

// Carries `state` through every gate of `circuit` with gate fusion; circuit qubit j acts on state
// qubit qubit_map[j]. Probe captures are appended to `probes` when it is not null.
VORN_API void apply_circuit(State& state, const Circuit& circuit, const std::vector<std::size_t>& qubit_map,
                            ProbeList* probes);
VORN_API void apply_circuit(State& state, const Circuit& circuit, const std::vector<std::size_t>& qubit_map,
                            ProbeList* probes, const RunOptions& options);

}  // namespace vorn
