#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorn/circuit.h"
#include "vorn/export.h"
#include "vorn/statevector.h"

namespace vorn {

namespace internal {
struct Program;
}  // namespace internal

// A weighted sum of Pauli strings: (coefficient, string) terms, summed in order.
using Hamiltonian = std::vector<std::pair<double, std::string>>;

// A mixed state of n qubits, rho, stored as a state of 2n qubits: entry (row r, column c) is at
// index r + 2^n * c, so qubit q of the system is bit q of the row and bit n + q of the column part.
// A gate U on qubits Q is then U on Q and conj(U) on Q + n, and a channel on k qubits one dense
// 4^k x 4^k matrix on Q and Q + n. At most max_density_qubits qubits (16 * 4^n bytes).
struct VORN_API DensityMatrix {
    std::size_t n_qubits = 0;
    std::vector<std::complex<double>> entries;

    std::complex<double> at(std::size_t row, std::size_t column) const {
        return entries[row + (column << n_qubits)];
    }
};

// The widest density matrix: 12 qubits take 256 MiB.
inline constexpr std::size_t max_density_qubits = 12;

// |0...0><0...0|. Refuses n > max_density_qubits with std::invalid_argument, and a matrix the
// available memory cannot hold with StateMemoryError, before allocating.
VORN_API DensityMatrix zero_density_matrix(std::size_t n_qubits);
// rho -> U rho U^dagger for a dense 2^k x 2^k matrix U, row-major; bit m of a row or column number
// stands for qubits[m] (as apply_matrix reads it).
VORN_API void apply_unitary(DensityMatrix& rho, const std::vector<std::size_t>& qubits,
                            const std::vector<std::complex<double>>& matrix);
// rho -> sum_i K_i rho K_i^dagger for Kraus matrices laid out as in apply_unitary. The matrices are
// taken as given (completeness is the caller's business: an incomplete list loses trace).
VORN_API void apply_kraus(DensityMatrix& rho, const std::vector<std::size_t>& qubits,
                          const std::vector<std::vector<std::complex<double>>>& kraus);
// The diagonal, real parts: the probability of every basis state, in index order.
VORN_API std::vector<double> probabilities(const DensityMatrix& rho);
// Re Tr(P rho) for a Pauli string (rightmost character on qubit 0), with the checks and messages of
// the state vector's expval.
VORN_API double expval(const DensityMatrix& rho, const std::string& pauli);

// A circuit already simulated by one back end, ready to be sampled shot after shot.
class VORN_API Simulation {
public:
    virtual ~Simulation();
    virtual std::string_view name() const = 0;
    // One shot: the classical register, one 0/1 entry per classical bit.
    virtual std::vector<int> sample(std::mt19937& engine) const = 0;
    virtual double expval(const std::string& pauli) const = 0;

    // The width of a shot: the circuit's classical-bit count. The default draws one shot on an
    // engine of its own to find it; the back ends here know it without drawing.
    virtual std::size_t n_clbits() const;
    // `shots` shots as one table of shots x n_clbits() entries (0 or 1), row-major: row k is what
    // the k-th of `shots` successive sample(engine) calls would return, bit for bit, and the engine
    // is left where those calls would leave it. Zero shots give an empty table. The default makes
    // those calls; a back end overrides it when it can draw a shot more cheaply.
    virtual std::vector<std::uint8_t> sample_many(std::mt19937& engine, std::size_t shots) const;
    // The same shots as sample_many, each packed into one key (classical bit b is bit b of the
    // key), for registers of at most 64 bits (std::invalid_argument otherwise): tallies count keys
    // without a table of bytes in between. The default packs sample_many's table.
    virtual std::vector<std::uint64_t> sample_keys(std::mt19937& engine, std::size_t shots) const;
    // The same shots as sample_many, each row packed 8 bits to a byte: bit b of a shot is bit b % 8
    // of byte b / 8 of its row (numpy.packbits(bitorder="little") lays rows out so), rows of
    // (n_clbits() + 7) / 8 bytes. The default packs sample_many's table.
    virtual std::vector<std::uint8_t> sample_packed(std::mt19937& engine, std::size_t shots) const;
    // Shots come in batches of this many: tables of a multiple of it drawn one after another from
    // one engine are the rows of one larger table. 1 for every back end whose row k is the k-th of
    // successive sample calls; the Pauli-frame back end draws its shots a batch at a time.
    virtual std::size_t shot_batch() const { return 1; }
    // The final state vector, for a back end that keeps one (the state vector's); null otherwise.
    virtual const State* state() const;
    // The final density matrix, for a back end that keeps one (the density matrix's); null
    // otherwise.
    virtual const DensityMatrix* density_matrix() const;
    // True for a back end that simulates every shot on its own (so there is no single final state).
    virtual bool shot_by_shot() const { return false; }
};

// The circuit's own (qubit, classical bit) measurement pairs, in circuit order.
struct MeasurementList {
    std::size_t n_clbits = 0;
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
};

// The one final state of a circuit. A circuit holding a reset, a conditioned operation or a noise
// record (in a block too) has none and is refused with std::invalid_argument, as are the probes,
// the stepper and the state-vector simulation: shots simulate it (simulate, Method::Trajectory).
VORN_API State run(const Circuit& circuit);
// The same run with a choice of fusion (see RunOptions).
VORN_API State run(const Circuit& circuit, const RunOptions& options);
// Runs the circuit from `initial` instead of the zero state; the state must hold 2^n amplitudes for
// the circuit's n qubits (std::invalid_argument otherwise, before anything runs).
VORN_API State run(const Circuit& circuit, State initial);
VORN_API MeasurementList collect_measurements(const Circuit& circuit);
VORN_API std::unique_ptr<Simulation> make_statevector_simulation(const Circuit& circuit);
VORN_API std::unique_ptr<Simulation> make_statevector_simulation(const Circuit& circuit,
                                                                 const RunOptions& options);
VORN_API std::unique_ptr<Simulation> make_stabilizer_simulation(const Circuit& circuit);
// Shot by shot on the state vector (see Method::Trajectory); the records before the first
// measurement, reset or condition are simulated once, at construction. Its shots are drawn side by
// side on the configured threads (num_threads) as far as memory allows; each shot runs on an
// engine seeded from one output of the caller's engine, so results depend on the seed alone. It
// has no single final state: expval throws std::invalid_argument. A NaN or infinite gate angle is
// refused (see RunOptions::finite_angles), as by every trajectory or density-matrix call.
VORN_API std::unique_ptr<Simulation> make_trajectory_simulation(const Circuit& circuit);
// Shot by shot on a stabilizer tableau, for circuits whose gates (conditioned ones included) are
// all Clifford and whose noise channels are all Pauli channels (readout errors allowed): the same
// meaning, prefix, engines and threads as make_trajectory_simulation, in time and memory polynomial
// in the qubit count. Non-Clifford gates and other channels are refused with
// std::invalid_argument; expval throws std::invalid_argument.
VORN_API std::unique_ptr<Simulation> make_stabilizer_shot_simulation(const Circuit& circuit);
// The exact reference (see Method::DensityMatrix). Refuses circuits wider than max_density_qubits
// with std::invalid_argument.
VORN_API std::unique_ptr<Simulation> make_density_matrix_simulation(const Circuit& circuit);

// Auto picks the stabilizer for Clifford circuits and the state vector otherwise. A circuit that
// resets, conditions, holds noise, or (when it says its measurements collapse,
// Circuit::measurements_collapse) uses a measured qubit again is simulated shot by shot: on the
// stabilizer tableau when all its gates, conditioned ones included, are Clifford and all its
// channels are Pauli channels (so is Stabilizer asked for by name), else on the state vector
// (Trajectory). Value 3 names no method and stays refused like any other value
// outside the list.
enum class Method : std::int32_t {
    Auto = 0,
    StateVector = 1,
    Stabilizer = 2,
    // Every shot from the start on the state vector: a measurement draws its outcome from the state
    // where it stands and collapses it, a reset measures and returns the qubit to |0>, a
    // conditioned operation reads the bits written so far in the shot. A circuit in which nothing
    // can tell this from reading every measurement at the end (no reset, no condition, no noise, no
    // measured qubit used again) is simulated once by the back end Auto would choose, whose name()
    // ("stabilizer" or "state vector") the simulation then has.
    Trajectory = 4,
    // Every operation and channel applied exactly to a density matrix (at most max_density_qubits
    // qubits). Measurements mean what they mean for the state vector: read from the final state,
    // unless the circuit is simulated shot by shot (see Trajectory), in which case every measurement
    // acts where it stands and the classical register is carried exactly, as a set of branches
    // (register value -> unnormalised density matrix). Shots are drawn from the exact distribution
    // of the register; expval and density_matrix() read the final state averaged over the branches.
    // Never chosen by Auto.
    DensityMatrix = 5,
    // Shots of a Clifford circuit with Pauli noise (gates Clifford by kind, or by angle when the call
    // goes by angle; measurements anywhere, resets, Pauli channels on one or two qubits, readout
    // errors, conditioned Pauli gates) drawn as Pauli frames relative to one reference shot on the
    // tableau, 1024 shots at a time in bit-packed words: the distribution of Stabilizer's shots at a
    // fraction of the cost. Shots come in batches (see Simulation::shot_batch), each from one output
    // of the caller's engine, so a table depends on the seed alone, not on the thread count; row k
    // is not the k-th of successive sample calls. Other conditioned operations are refused (they
    // make each shot a different circuit: Stabilizer runs them). Asked for by name only: Auto never
    // picks it, so the shots a seed gives under Auto stay the same.
    Frames = 6,
};

// The methods' text forms, as the language binding spells them, in the order of their values:
// "auto", "statevector" and "stabilizer", which every call that takes a method accepts, then
// "trajectory", "density_matrix" and "frames", which simulate and counts accept as well.
// Frames ("frames", which simulate and counts accept too) is left out of this list, and so out of
// the binding's refusal of an unknown text, whose wording callers match: method_text names it.
struct MethodName {
    Method method;
    std::string_view text;
    bool in_every_call;
};
VORN_API std::vector<MethodName> method_names();
// The text form of a method; "auto" for a value outside the list.
VORN_API std::string_view method_text(Method method);

VORN_API bool is_clifford(const Circuit& circuit);
VORN_API Method chosen_method(const Circuit& circuit);
VORN_API std::unique_ptr<Simulation> simulate(const Circuit& circuit, Method method);
// `options` applies when the state vector simulates the circuit; the stabilizer back end has no use
// for it.
VORN_API std::unique_ptr<Simulation> simulate(const Circuit& circuit, Method method,
                                              const RunOptions& options);

VORN_API std::vector<int> sample(const Circuit& circuit, std::mt19937& engine, Method method);
VORN_API std::vector<int> sample(const Circuit& circuit, Method method);
// simulate() once, then `shots` shots as one table (Simulation::sample_many). Zero shots are
// refused with std::invalid_argument.
VORN_API std::vector<std::uint8_t> sample_many(const Circuit& circuit, std::mt19937& engine,
                                               std::size_t shots, Method method);
// Refuse a circuit with a reset, a conditioned operation or noise (std::invalid_argument, before
// simulating) unless the method is DensityMatrix, which averages the final state over the outcomes.
VORN_API double expval(const Circuit& circuit, const std::string& pauli, Method method);
VORN_API double expval(const Circuit& circuit, const Hamiltonian& hamiltonian, Method method);
// The same with run options (the state vector's fusion and precision).
VORN_API double expval(const Circuit& circuit, const std::string& pauli, Method method,
                       const RunOptions& options);
VORN_API double expval(const Circuit& circuit, const Hamiltonian& hamiltonian, Method method,
                       const RunOptions& options);

// One Born-rule draw of a basis-state index; consumes exactly two engine outputs. The state is not
// collapsed. A state whose probabilities sum to less than the draw (all zero, or NaN) gives its last
// index. Without an engine, the calling thread's own default engine is used (made on the thread's
// first such call: std::bad_alloc when it cannot be).
VORN_API std::size_t measure(const State& state, std::mt19937& engine);
VORN_API std::size_t measure(const State& state);
// <psi|P|psi> for a Pauli string whose rightmost character acts on qubit 0.
VORN_API double expval(const State& state, const std::string& pauli);
VORN_API double expval(const State& state, const Hamiltonian& hamiltonian);

namespace internal {
// The calling thread's default engine of the circuit-level sample (not the one measure uses),
// seeded once from std::random_device on the thread's first use.
VORN_API std::mt19937& default_sample_engine();
}  // namespace internal

// The final state of a run and the state captured at every probe.
struct ProbeRun {
    State final;
    ProbeList probes;
};

VORN_API ProbeRun run_with_probes(const Circuit& circuit);

// Walks a circuit one top-level record at a time on the state vector, without fusion.
class VORN_API Stepper {
public:
    explicit Stepper(Circuit circuit);

    void reset();
    // Applies the next record; false (and no change) at the end.
    bool step();
    // Moves to min(target, gate_count()), replaying from the start when moving backwards.
    std::size_t seek(std::size_t target);

    const Circuit& circuit() const { return circuit_; }
    const State& state() const { return state_; }
    std::size_t gate_count() const { return gate_count_; }
    std::size_t position() const { return position_; }

private:
    Circuit circuit_;
    State state_;
    std::size_t gate_count_;
    std::size_t position_ = 0;
    std::shared_ptr<const internal::Program> program_;  // the circuit lowered once
};

}  // namespace vorn
