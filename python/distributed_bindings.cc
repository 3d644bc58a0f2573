/*
 * Binds SplitRun, which pairs a shared communicator with a DistributedState, as the Python
 * DistributedState, and adds the comm= overloads of simulate and counts. Those overloads convert
 * the mpi4py communicator, check their options with split_options, copy the circuit, and run it
 * with the interpreter lock released through run_split or run_split_with_probes. Probe states are
 * wrapped in SplitRuns that share the parent's communicator pointer. split_counts draws shots in
 * fixed-size batches from one CallEngine. The state's gather, counts and expval each release the
 * lock around their collective call.
 */
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <complex>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "arguments.h"
#include "bindings.h"
#include "circuit_argument.h"
#include "hamiltonian_argument.h"
#include "methods.h"
#include "mpi4py_communicator.h"
#include "seed_argument.h"
#include "shot_drawing.h"
#include "shot_tally.h"
#include "vorn/distributed.h"

namespace py = pybind11;

// The split state in Python: simulate and counts take comm= (an mpi4py communicator) as overloads
// of their own, registered after the single-process ones, and a split run is a DistributedState,
// which gathers, counts and gives expectation values. run and expval keep the overloads they have
// always listed. Every process makes the same calls in the same order; every result but the
// slice is the same on all of them.
namespace vorn::python {

// The communicator is held by shared pointer so the final state and every probe SplitRun keep it
// alive for as long as any of them exists.
struct SplitRun {
    std::shared_ptr<Communicator> comm;
    DistributedState state;
    // The states at the probes, sharing the communicator: simulate(..., comm=, probes=True) only.
    std::vector<std::pair<std::string, std::shared_ptr<SplitRun>>> probes{};
};

namespace {

// 2^16 = 65536 shots per batch. For 150000 shots the batches are 65536, 65536 and 18928, the same
// sequence on every process.
constexpr std::size_t shot_batch = std::size_t{1} << 16;

// comm= splits the state vector; the other methods and noise stay single-process.
RunOptions split_options(const std::string& method, const std::string& fusion, const NoiseModel* noise,
                         const std::string& precision) {
    // Only Auto and StateVector pass; any other parsed method is refused, naming the string given.
    const Method chosen = parse_any_method(method);
    if (chosen != Method::Auto && chosen != Method::StateVector)
        throw py::value_error("comm= splits the state vector: method must be 'auto' or 'statevector', got '" +
                              method + "'");
    if (noise != nullptr) throw py::value_error("comm= splits the state vector of a circuit without noise");
    return with_precision(parse_fusion(fusion), precision);
}

// comm=None is the single-process call: the module's overloads without comm=, given the very
// objects the caller passed.
template <typename... Args>
py::object single_process(const char* name, Args&&... args) {
    // The call goes through the module's Python attribute with no comm argument, so pybind11
    // resolves it among the registered overloads from the arguments given.
    return py::module_::import("_vornpy").attr(name)(std::forward<Args>(args)...);
}

template <typename T>
py::object as_object(const T* object) {
    // Null becomes None. Otherwise the object is cast by reference, so Python sees the existing
    // object and does not take ownership of it.
    return object == nullptr ? py::none() : py::cast(object, py::return_value_policy::reference);
}

// A set seed goes back as a Python int and an unset one as None, so the single-process call sees
// the same seed choice.
py::object seed_object(const Seed& seed) { return seed.value ? py::object(py::int_(*seed.value)) : py::object(py::none()); }

// run_with_probes over the communicator: the probes are captured as run_with_probes captures them
// (the exact rule, double precision), so other options are refused rather than ignored.
std::shared_ptr<SplitRun> run_split_with_probes(const Circuit& circuit, const py::object& comm,
                                                const RunOptions& options) {
    // Any fusion other than Exact, or any precision other than Double, is refused here rather than
    // ignored.
    if (options.fusion != Fusion::Exact || options.precision != Precision::Double)
        throw py::value_error("probes=True captures the probes as run_with_probes does: fusion='exact' and "
                              "precision='double'");
    std::shared_ptr<Communicator> communicator = mpi4py_communicator(comm);
    const Circuit copy = circuit;
    DistributedProbeRun run;
    {
        py::gil_scoped_release unlocked;
        // The copy, not the Python-held circuit, is run while the lock is released.
        run = run_with_probes(copy, *communicator);
    }
    // The final state and each probe state are moved into their own SplitRun, all pointing at one
    // communicator.
    auto result = std::make_shared<SplitRun>(SplitRun{communicator, std::move(run.final)});
    for (auto& [label, state] : run.probes)
        result->probes.emplace_back(label, std::make_shared<SplitRun>(SplitRun{communicator, std::move(state)}));
    return result;
}

std::shared_ptr<SplitRun> run_split(const Circuit& circuit, const py::object& comm, const RunOptions& options) {
    auto split = std::make_shared<SplitRun>();
    // The communicator is converted from the Python object while the lock is still held.
    split->comm = mpi4py_communicator(comm);
    const Circuit copy = circuit;
    py::gil_scoped_release unlocked;
    // The state is assigned into the already-shared SplitRun, which is returned only after the run
    // finishes.
    split->state = run_distributed(copy, *split->comm, options);
    return split;
}

// Shots in batches of a fixed size, the same on every process: the processes draw together.
py::typing::Dict<py::str, py::int_> split_counts(const SplitRun& split, std::size_t shots,
                                                 std::optional<std::uint32_t> seed) {
    // The tally is sized by the classical bit count. packed() then decides whether shots come back
    // as 64-bit keys or as byte rows.
    ShotTally tally(split.state.n_clbits);
    {
        py::gil_scoped_release unlocked;
        CallEngine engine(seed);
        // Every process loops over the same batch sizes for the same shots, so the collective
        // sampling calls line up across processes.
        for (std::size_t done = 0; done < shots;) {
            const std::size_t count = std::min(shot_batch, shots - done);
            if (tally.packed()) {
                std::vector<std::uint64_t> keys = sample_keys(split.state, *split.comm, engine.get(), count);
                tally.add_keys(keys);
            } else {
                const std::vector<std::uint8_t> rows = sample_many(split.state, *split.comm, engine.get(), count);
                // add_rows is told count, the number of rows in this batch.
                tally.add_rows(rows.data(), count);
            }
            done += count;
        }
        // commit is reached only after every batch has been drawn.
        engine.commit();
    }
    // The dict is built after the block ends, with the lock held again.
    return tally.to_dict();
}

double split_expval(const SplitRun& split, const std::string& pauli) {
    py::gil_scoped_release unlocked;
    return expval(split.state, *split.comm, pauli);
}

double split_expval(const SplitRun& split, const HamiltonianTerms& hamiltonian) {
    py::gil_scoped_release unlocked;
    return expval(split.state, *split.comm, hamiltonian.items);
}

}  // namespace

void bind_distributed(py::module_& m) {
    py::classh<SplitRun>(m, "DistributedState",
                         "A state vector split over the processes of an MPI communicator (run, simulate with "
                         "comm=): process r holds the amplitudes whose top index bits spell r. Every process "
                         "calls its methods in the same order.")
        .def_property_readonly(
            "local",
            [](const py::object& self) {
                // self is kept as a Python object so it can be the base of the view: the array
                // then keeps the DistributedState alive while the view exists.
                const SplitRun& split = self.cast<const SplitRun&>();
                const State& local = split.state.local;
                // The dtype follows the state's precision, viewing single_amplitudes as complex64
                // or amplitudes as complex128, with a stride of one element.
                py::array view = local.precision == Precision::Single
                                     ? py::array(py::array_t<std::complex<float>>({local.single_amplitudes.size()},
                                                                                  {sizeof(std::complex<float>)},
                                                                                  local.single_amplitudes.data(), self))
                                     : py::array(py::array_t<std::complex<double>>({local.amplitudes.size()},
                                                                                   {sizeof(std::complex<double>)},
                                                                                   local.amplitudes.data(), self));
                // Clearing the write flag makes NumPy refuse writes into the state's own memory.
                view.attr("setflags")(py::arg("write") = false);
                return view;
            },
            "This process's amplitudes, a read-only NumPy view (complex128, or complex64 for a run made with "
            "precision='single'): indices first_index .. first_index + len(local) - 1 of the whole state.")
        .def_property_readonly(
            "first_index", [](const SplitRun& s) { return s.state.first_index(); },
            "The index in the whole state of local[0].")
        .def_property_readonly(
            "n_qubits", [](const SplitRun& s) { return s.state.n_qubits; }, "Qubits of the whole state.")
        .def_property_readonly(
            "rank", [](const SplitRun& s) { return s.state.rank; }, "This process's number.")
        .def_property_readonly(
            "processes", [](const SplitRun& s) { return s.comm->size(); }, "The number of processes.")
        .def_property_readonly(
            "stats",
            [](const SplitRun& s) {
                py::dict stats;
                stats["exchanges"] = s.state.stats.exchanges;
                stats["bytes_per_process"] = s.state.stats.bytes_per_process;
                stats["lower_bound_exchanges"] = s.state.stats.lower_bound_exchanges;
                stats["fewest_exchanges"] = s.state.stats.fewest_exchanges;
                stats["overlapped_exchanges"] = s.state.stats.overlapped_exchanges;
                stats["passes"] = s.state.stats.passes;
                // replicated is read from the state itself, not from its stats.
                stats["replicated"] = s.state.replicated;
                return stats;
            },
            "The run's traffic, the same on every process: 'exchanges' (index-bit swaps, each half the slice "
            "to and from one partner), 'bytes_per_process' sent in them, 'lower_bound_exchanges' (each "
            "global qubit a gate mixes leaves its index bit and comes back), 'fewest_exchanges' (the fewest any "
            "schedule of swaps can make for these passes), 'overlapped_exchanges' (those whose next pass ran "
            "chunk by chunk as the chunks arrived), 'passes' over the state, and "
            "'replicated' (a state under 2^16 amplitudes per process is computed whole on every process).")
        .def_property_readonly(
            "probes", [](const SplitRun& s) { return s.probes; },
            "(label, DistributedState) for every probe, in circuit order, each holding this process's slice of "
            "the single-process probe's state (gather one to read it whole); empty unless simulate was called "
            "with probes=True.")
        .def_property_readonly(
            "precision",
            [](const SplitRun& s) { return s.state.local.precision == Precision::Single ? "single" : "double"; },
            "'double' or 'single' (complex64 amplitudes, from a call made with precision='single').")
        .def(
            "gather",
            [](const SplitRun& s, int root) -> std::optional<State> {
                State whole;
                {
                    py::gil_scoped_release unlocked;
                    // gather is collective, so every process must call it, even though only root
                    // keeps the result.
                    whole = gather(s.state, *s.comm, root);
                }
                // Processes other than root discard what they gathered and return None.
                if (s.comm->rank() != root) return std::nullopt;
                return whole;
            },
            "The whole state on process `root` (None on the others).", py::arg("root") = 0)
        .def(
            "counts",
            [](const SplitRun& s, const py::object& shots, const Seed& seed) {
                // shots is converted before split_counts releases the lock.
                return split_counts(s, shot_count(shots), seed.value);
            },
            "`shots` shots counted by register, as counts() of the single-process state vector with the same "
            "seed; the draws are made on process 0 and shared.",
            py::arg("shots") = 1024, py::arg("seed") = py::none())
        .def(
            "expval", [](const SplitRun& s, const std::string& pauli) { return split_expval(s, pauli); },
            "Expectation value of a Pauli string, the single-process value to the last bit.", py::arg("pauli"))
        .def(
            "expval",
            [](const SplitRun& s, const HamiltonianTerms& hamiltonian) { return split_expval(s, hamiltonian); },
            "Expectation value of a Hamiltonian (a list of (coefficient, Pauli) terms).", py::arg("hamiltonian"));

    m.def(
        "simulate",
        [](const CircuitArgument& circuit, const std::string& method, const std::string& fusion,
           const NoiseModel* noise, const py::object& comm, const std::string& precision,
           bool probes) -> py::object {
            if (comm.is_none()) {
                // probes=True without comm= is refused rather than passed on.
                if (probes)
                    throw py::value_error("probes=True captures the probes of a split run (comm=); without comm=, "
                                          "run_with_probes captures them");
                // A null circuit pointer or null noise model reaches the single-process overload
                // as None.
                return single_process("simulate", as_object(circuit.circuit), method, fusion, as_object(noise),
                                      precision);
            }
            // Options are checked before probes, so a bad method or a noise model is reported
            // first.
            const RunOptions options = split_options(method, fusion, noise, precision);
            // probes=True then also requires exact fusion and double precision.
            if (probes) return py::cast(run_split_with_probes(circuit.get(), comm, options));
            return py::cast(run_split(circuit.get(), comm, options));
        },
        "Simulate the circuit once with its state vector split over the processes of `comm` (an mpi4py "
        "communicator of a power of two of processes, at most 2^(n-1)), each holding 1/P of the amplitudes, "
        "and return the DistributedState: its slice, gather, counts and expectation values, each the "
        "single-process state vector's to the last bit. `method` 'auto' or 'statevector' (the state vector "
        "whatever the circuit), no noise. `precision` 'single' keeps the slices in complex64 and exchanges 8-byte "
        "amplitudes: every result is then the single-process single-precision run's to the last bit. "
        "`probes=True` also captures the state at each probe, as run_with_probes does (fusion='exact', "
        "precision='double'), in the state's `probes`: the qubits return to their own index bits before each "
        "probe, which may cost exchanges, and each capture copies the slice. Call it on every process. "
        "comm=None is the single-process simulate.",
        py::arg("circuit"), py::arg("method") = "auto", py::arg("fusion") = "exact", py::arg("noise") = py::none(),
        py::arg("comm") = py::none(), py::arg("precision") = "double", py::arg("probes") = false);
    m.def(
        "counts",
        [](const CircuitArgument& circuit, const py::object& shots, const Seed& seed, const std::string& method,
           const std::string& fusion, const NoiseModel* noise, const py::object& comm,
           const std::string& precision) -> py::object {
            if (comm.is_none())
                return single_process("counts", as_object(circuit.circuit), shots, seed_object(seed), method, fusion,
                                      as_object(noise), precision);
            // The shot count is converted before the options are checked and before any run.
            const std::size_t count = shot_count(shots);
            const RunOptions options = split_options(method, fusion, noise, precision);
            // The temporary SplitRun lives until the full expression ends, so split_counts reads a
            // live state and communicator.
            return split_counts(*run_split(circuit.get(), comm, options), count, seed.value);
        },
        "counts() with the state vector split over the processes of `comm` (see simulate): the same dict on every "
        "process, the single-process state vector's counts for the same seed (and precision).",
        py::arg("circuit"), py::arg("shots") = 1024, py::arg("seed") = py::none(), py::arg("method") = "auto",
        py::arg("fusion") = "exact", py::arg("noise") = py::none(), py::arg("comm") = py::none(),
        py::arg("precision") = "double");
}

}  // namespace vorn::python
