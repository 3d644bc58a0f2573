/*
 * Binds the Simulation class and the module functions simulate and counts. A circuit, with a noise
 * model's channels folded in when one is given, is copied while the interpreter lock is held and
 * then simulated without the lock. The resulting Simulation serves single shots, shot tables,
 * counts, Pauli and Hamiltonian expectation values, and the final state. Each multi-shot call
 * first validates its count with shot_count. It then takes a generator from CallEngine and draws
 * adaptively sized tables through draw_shots, checking for signals between them. The thread's
 * default generator is written back only after the whole draw has finished.
 */
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/typing.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "arguments.h"
#include "bindings.h"
#include "methods.h"
#include "shot_tally.h"
#include "signal_watch.h"
#include "vorn/noise.h"
#include "vorn/simulation.h"

namespace py = pybind11;

namespace vorn::python {
namespace {

using Terms = Sequence<std::pair<double, std::string>>;
using Clock = std::chrono::steady_clock;

// The shot count as given: any integer (int, numpy integer, anything with __index__; bool is not a
// count), checked in the call so that zero or a negative count gets its own message.
std::size_t shot_count(const py::object& shots) {
    PyObject* object = shots.ptr();
    // bool is rejected first because it is an int subclass with __index__, so shots=True would
    // otherwise pass as one shot; numpy integers pass through PyIndex_Check.
    if (PyBool_Check(object) || !PyIndex_Check(object)) {
        throw py::type_error("shots must be an integer, not " +
                             std::string(py::str(py::type::handle_of(shots).attr("__name__"))));
    }
    // PyNumber_Index returns a new reference, hence the steal; a null result means a Python error
    // is already set, and that error is raised as is.
    const auto value = py::reinterpret_steal<py::int_>(PyNumber_Index(object));
    if (!value) throw py::error_already_set();
    // The comparison is made on the Python integer before any narrowing, so 0 or -10**30 is
    // reported as too small rather than as an overflow.
    if (value < py::int_(1))
        throw py::value_error("shots must be at least 1, got " + std::string(py::str(value)));
    // Here the value is at least 1, so a -1 result with an error set can only be an OverflowError
    // from a value past Py_ssize_t (2**63 on 64-bit); that error is cleared and replaced by this
    // ValueError.
    const Py_ssize_t count = PyLong_AsSsize_t(value.ptr());
    if (count == -1 && PyErr_Occurred()) {
        PyErr_Clear();
        throw py::value_error("shots must be below 2**63, got " + std::string(py::str(value)));
    }
    return static_cast<std::size_t>(count);
}

// The engine of one call: a fresh one from the seed, or a copy of the thread's default sampling
// engine that is written back only when the call completes, so an interrupted call leaves the
// default sequence where it was.
class CallEngine {
public:
    // Without a seed, engine_ is a by-value copy of the thread's default engine, so draws advance
    // only this copy until commit.
    explicit CallEngine(std::optional<std::uint32_t> seed)
        : engine_(seed ? std::mt19937(*seed) : internal::default_sample_engine()),
          seeded_(seed.has_value()) {}

    std::mt19937& get() { return engine_; }
    // A seeded call never touches the default sequence. If an exception skips commit, the default
    // engine stays exactly where it was before the call.
    void commit() {
        if (!seeded_) internal::default_sample_engine() = engine_;
    }

private:
    std::mt19937 engine_;
    bool seeded_;
};

// Draws `shots` shots in tables of growing size, handing each table to `take(rows, count)` and
// looking for a signal between tables. The tables continue one sequence of the engine, so the
// shots are those of one sample_many call. Runs without the interpreter lock.
template <typename Take>
void draw_shots(const Simulation& simulation, std::mt19937& engine, std::size_t shots, Take take) {
    // The watch takes the interpreter lock at most every 50 ms; a pending KeyboardInterrupt it
    // raises propagates out of the loop, so commit is never reached.
    SignalWatch watch;
    // Tables start at 64 rows; e.g. 200 fast shots come as 64, then 128, then min(256, 8) = 8
    // rows.
    std::size_t chunk = 64;
    for (std::size_t done = 0; done < shots;) {
        const std::size_t count = std::min(chunk, shots - done);
        const Clock::time_point start = Clock::now();
        // Each table continues the same engine state, so splitting the draw into tables does not
        // change which shots come out.
        const std::vector<std::uint8_t> rows = simulation.sample_many(engine, count);
        // take must finish with the table before the next iteration, because rows is destroyed at
        // the end of each pass.
        take(rows.data(), count);
        done += count;
        // Signals are checked only between tables, so a table that has already been handed to take
        // is never half-delivered.
        watch();
        const auto took = Clock::now() - start;
        // A table under 10 ms doubles the next one, up to 2^20 rows, and a table over 100 ms
        // halves it, down to 1. This keeps the time between signal checks near the watch's 50 ms
        // spacing.
        if (took < std::chrono::milliseconds(10) && chunk < (std::size_t{1} << 20)) chunk *= 2;
        if (took > std::chrono::milliseconds(100) && chunk > 1) chunk /= 2;
    }
}

// The simulation of a copy of the circuit, made without the interpreter lock: the copy is taken
// while the lock is held, so no other Python thread can change what is being simulated.
std::unique_ptr<Simulation> simulate_copy(const Circuit& circuit, Method method, const RunOptions& options,
                                          const NoiseModel* noise) {
    // The noisy circuit from with_noise, or a plain copy, is made before the lock is released at
    // the next line.
    const Circuit copy = noise == nullptr ? circuit : with_noise(circuit, *noise);
    py::gil_scoped_release unlocked;
    // check lives until the function returns, so the SignalWatch it holds covers the whole
    // vorn::simulate call.
    const internal::InterruptCheck check{SignalWatch{}};
    return vorn::simulate(copy, method, options);
}

// The tally is built and read back as a dict while the lock is held. Only the drawing inside the
// inner block runs without the lock, since to_dict makes Python objects.
py::typing::Dict<py::str, py::int_> count_shots(const Simulation& simulation, std::size_t shots,
                                                std::optional<std::uint32_t> seed) {
    ShotTally tally(simulation.n_clbits());
    {
        py::gil_scoped_release unlocked;
        CallEngine engine(seed);
        draw_shots(simulation, engine.get(), shots,
                   [&](const std::uint8_t* rows, std::size_t count) { tally.add(rows, count); });
        engine.commit();
    }
    return tally.to_dict();
}

// The whole (shots, n_clbits) array is allocated under the lock, then filled without it; shot k
// lands in row k because out only moves forward.
py::array_t<std::uint8_t> sample_table(const Simulation& simulation, std::size_t shots,
                                       std::optional<std::uint32_t> seed) {
    const std::size_t width = simulation.n_clbits();
    py::array_t<std::uint8_t> table({shots, width});
    std::uint8_t* out = table.mutable_data();
    {
        py::gil_scoped_release unlocked;
        CallEngine engine(seed);
        draw_shots(simulation, engine.get(), shots, [&](const std::uint8_t* rows, std::size_t count) {
            // The copy is skipped for a register of zero bits, where neither buffer is guaranteed
            // any storage to point at.
            if (count * width != 0) std::memcpy(out, rows, count * width);
            // out advances by count*width, so e.g. width 3 and tables of 64 and 128 rows fill
            // bytes 0 to 191, then 192 to 575.
            out += count * width;
        });
        engine.commit();
    }
    return table;
}

// An empty term list gives 0.0. For example, [(0.5, "Z"), (2, "X")] gives 0.5*<Z> + 2*<X>, summed
// in list order without the lock.
double hamiltonian_expval(const Simulation& simulation, const Hamiltonian& terms) {
    py::gil_scoped_release unlocked;
    double result = 0.0;
    for (const auto& [coefficient, pauli] : terms) result += simulation.expval(pauli) * coefficient;
    return result;
}

}  // namespace

void bind_shots(py::module_& m) {
    py::classh<Simulation>(m, "Simulation",
                           "A circuit simulated once by one back end (see simulate): draw shots, counts and "
                           "expectation values from it without simulating again.")
        .def_property_readonly(
            "name", [](const Simulation& s) { return std::string(s.name()); },
            "The back end: 'state vector', 'stabilizer', 'trajectory' (shot by shot) or 'density matrix'.")
        .def_property_readonly("n_clbits", &Simulation::n_clbits, "Classical bits per shot.")
        .def(
            "sample",
            [](const Simulation& s, std::optional<std::uint32_t> seed) {
                // A single shot is drawn with the lock held; commit advances the default sequence
                // only when no seed was passed.
                CallEngine engine(seed);
                std::vector<int> bits = s.sample(engine.get());
                engine.commit();
                return bits;
            },
            "One shot of the classical register, the same draw as vorn.sample(circuit, seed). Pass `seed` "
            "for a "
            "reproducible result.",
            py::arg("seed") = py::none())
        .def(
            "samples",
            [](const Simulation& s, const py::object& shots, std::optional<std::uint32_t> seed) {
                // The count is checked before sample_table allocates anything, so a bad count
                // fails without side effects.
                return sample_table(s, shot_count(shots), seed);
            },
            "`shots` shots as a NumPy uint8 array of shape (shots, n_clbits): row k is the k-th of "
            "successive "
            "shots drawn from one generator (with `seed`, row 0 is sample(seed)). Column b is classical bit "
            "b.",
            py::arg("shots"), py::arg("seed") = py::none())
        .def(
            "counts",
            [](const Simulation& s, const py::object& shots, std::optional<std::uint32_t> seed) {
                return count_shots(s, shot_count(shots), seed);
            },
            "Draw `shots` shots and count them: a dict from the register as a bit string (classical bit 0 "
            "rightmost) to its count, in ascending order of bit string. Same shots as samples(shots, seed).",
            py::arg("shots") = 1024, py::arg("seed") = py::none())
        .def(
            "expval",
            [](const Simulation& s, const std::string& pauli) {
                // The Pauli string is already a std::string, so no Python object is touched after
                // the lock is released.
                py::gil_scoped_release unlocked;
                return s.expval(pauli);
            },
            "Expectation value of a Pauli string (rightmost character on qubit 0) on the simulated final "
            "state.",
            py::arg("pauli"))
        .def(
            "expval",
            [](const Simulation& s, const Terms& terms) { return hamiltonian_expval(s, terms.items); },
            "Expectation value of a Hamiltonian, a list of (coefficient, Pauli string) terms.",
            py::arg("hamiltonian"))
        .def_property_readonly(
            "state",
            [](const Simulation& s) {
                const State* state = s.state();
                // A null state from a shot-by-shot run gets its own message; every other null
                // state falls through to the stabilizer message below.
                if (state == nullptr && s.shot_by_shot()) {
                    throw py::value_error(
                        "a circuit simulated shot by shot has no single final state: every shot ends in a "
                        "state of its own");
                }
                if (state == nullptr) {
                    throw py::value_error(
                        "the stabilizer back end keeps a tableau, not a state vector: use "
                        "simulate(circuit, method='statevector') or run(circuit) for the state");
                }
                // The state holds 2^n amplitudes, so countr_zero of the size is n (1024 amplitudes
                // give 10); the memory check runs before *state is copied into the returned
                // object.
                internal::require_state_memory(
                    static_cast<std::size_t>(std::countr_zero(state->amplitudes.size())));
                return *state;
            },
            "A copy of the final state vector (state-vector back end only; the stabilizer back end raises "
            "ValueError).")
        .def("__repr__", [](const Simulation& s) {
            return "<vorn.Simulation name='" + std::string(s.name()) +
                   "' n_clbits=" + std::to_string(s.n_clbits()) + ">";
        });

    m.def(
        "simulate",
        [](const Circuit* circuit, const std::string& method, const std::string& fusion,
           const NoiseModel* noise) {
            // Both strings are parsed before simulate_copy, so a misspelt method or fusion raises
            // before any simulation work; the returned unique_ptr hands the Simulation to Python.
            const Method chosen = parse_any_method(method);
            const RunOptions options = parse_fusion(fusion);
            return simulate_copy(deref(circuit), chosen, options, noise);
        },
        "Simulate the circuit once and keep the result for many shots and expectation values. `method` is "
        "'auto' (default), 'statevector', 'stabilizer', 'trajectory' (every shot simulated from the start, "
        "measurements read where they stand; a circuit where that reads the same as the final state, with no "
        "reset, condition or noise and no qubit acted on after its measurement, is simulated once as 'auto' "
        "would, and its name is then 'stabilizer' or 'state vector'), or 'density_matrix' (the exact mixed "
        "state, at most 12 qubits; shots drawn from the exact distribution of the register); `fusion` "
        "('exact', the default, or 'wide') is the state vector's gate fusion (see run). With `noise` (a "
        "NoiseModel), the circuit is simulated with the model's channels and readout errors, shot by shot "
        "(see with_noise). Runs without the interpreter lock; Ctrl-C interrupts it.",
        py::arg("circuit"), py::arg("method") = "auto", py::arg("fusion") = "exact",
        py::arg("noise") = py::none());
    m.def(
        "counts",
        [](const Circuit* circuit, const py::object& shots, std::optional<std::uint32_t> seed,
           const std::string& method, const std::string& fusion, const NoiseModel* noise) {
            const Method chosen = parse_any_method(method);
            const RunOptions options = parse_fusion(fusion);
            // The method, the fusion and the shot count are all validated before simulating, and
            // the temporary Simulation is freed when the call returns.
            const std::size_t count = shot_count(shots);
            const std::unique_ptr<Simulation> simulation =
                simulate_copy(deref(circuit), chosen, options, noise);
            return count_shots(*simulation, count, seed);
        },
        "Simulate the circuit once and count `shots` shots: a dict from bit string (classical bit 0 "
        "rightmost) to count. The same as simulate(circuit, method, fusion, noise).counts(shots, seed).",
        py::arg("circuit"), py::arg("shots") = 1024, py::arg("seed") = py::none(), py::arg("method") = "auto",
        py::arg("fusion") = "exact", py::arg("noise") = py::none());
}

}  // namespace vorn::python
