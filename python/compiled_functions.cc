/*
 * Binds the compiled parameterised circuit to Python and adds the compile, expval_sweep and
 * counts_sweep module functions. compile lowers a copy of a circuit once, with options parsed from
 * the fusion and precision keywords. Each method of CompiledCircuit first turns its Python
 * arguments into C++ values while the interpreter lock is held. It then releases the lock with an
 * interrupt check in scope, calls the compiled object, and builds the NumPy array or dict only
 * after the lock is back. The sweeps compile once, split a 2-D array into one row per setting with
 * settings_of, and hand the rows to sweep or sweep_keys. Those two spread settings over worker
 * threads, and each thread writes only its own setting's slot.
 */
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstddef>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bindings.h"
#include "methods.h"
#include "observable_arguments.h"
#include "parameter_values.h"
#include "seed_argument.h"
#include "shot_drawing.h"
#include "shot_tally.h"
#include "signal_watch.h"
#include "simulation/side_by_side.h"
#include "vorn/parameterized.h"

namespace py = pybind11;

// vorn.compile and the sweeps: a parameterised circuit lowered once and run at many settings.
namespace vorn::python {
namespace {

// The rows of a (settings, parameters) array, each checked against the parameter count.
std::vector<std::vector<double>> settings_of(const CompiledCircuit& compiled, const py::handle& values) {
    // ensure converts any array-like to a C-contiguous float64 array, casting if needed. On
    // failure it gives an empty handle, which the next check turns into the shape error.
    const auto array = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(values);
    if (!array || array.ndim() != 2)
        throw std::invalid_argument("vorn: sweep values are an array of shape (settings, parameters)");
    // A (0, width) array passes the checks and gives no rows, so the sweeps return empty results.
    const auto settings = static_cast<std::size_t>(array.shape(0));
    const auto width = static_cast<std::size_t>(array.shape(1));
    // The width must match the parameter count exactly: a circuit with 3 parameters given shape
    // (5, 4) is refused with the assign-count message.
    if (width != compiled.parameters().size())
        throw std::invalid_argument(internal::assign_count_message(compiled.parameters().size(), width));
    std::vector<std::vector<double>> rows(settings);
    // Row s copies elements s*width through (s+1)*width-1 of the flat buffer, so with width 3, row
    // 2 holds elements 6, 7 and 8. This indexing relies on the c_style layout that ensure gave.
    for (std::size_t s = 0; s < settings; ++s) rows[s].assign(array.data() + s * width, array.data() + (s + 1) * width);
    return rows;
}

// Every setting's expectation values, side by side on the worker pool's threads (one state per
// thread, counted against the memory at the compiled precision's size), each setting on its own:
// the table is the same whatever the thread count, and the same as a loop of CompiledCircuit::expval.
std::vector<double> sweep(const CompiledCircuit& compiled, const std::vector<Hamiltonian>& observables,
                          const std::vector<std::vector<double>>& rows) {
    // Flat row-major table: setting s and observable o sit at s*observables.size()+o. Each
    // setting's entries are written by one call of the body only, so threads never share a slot.
    std::vector<double> table(rows.size() * observables.size());
    // The worker count comes from the number of settings and the compiled state's byte size, so a
    // single-precision circuit is counted at its smaller state.
    const std::size_t workers = internal::side_by_side_workers(rows.size(), compiled.state_bytes());
    internal::run_side_by_side(
        rows.size(), workers, [] { return 0; },
        [&](std::size_t s, int&) {
            // Polled once per setting, before that setting's state is built.
            internal::poll_interrupt();
            // The state lives only for this iteration, so each running thread holds at most one
            // state at a time.
            const State state = compiled.run(rows[s]);
            for (std::size_t o = 0; o < observables.size(); ++o)
                table[s * observables.size() + o] = vorn::expval(state, observables[o]);
        });
    return table;
}

// Shot keys of every setting, side by side as the sweep above; setting s draws from an engine
// seeded with seeds[s]. The keys, not the states, are kept, so the threads hold one state each.
std::vector<std::vector<std::uint64_t>> sweep_keys(const CompiledCircuit& compiled, const std::vector<std::vector<double>>& rows,
                                                   std::size_t shots, const std::vector<std::uint32_t>& seeds) {
    // Pre-sized to one slot per setting, so any thread can fill slot s without resizing the shared
    // vector.
    std::vector<std::vector<std::uint64_t>> keys(rows.size());
    const std::size_t workers = internal::side_by_side_workers(rows.size(), compiled.state_bytes());
    internal::run_side_by_side(
        rows.size(), workers, [] { return 0; },
        [&](std::size_t s, int&) {
            internal::poll_interrupt();
            const std::unique_ptr<Simulation> simulation = compiled.simulate(rows[s]);
            // Seeding from seeds[s] ties each setting's draws to its index, not to the thread or
            // the order in which settings run.
            std::mt19937 engine(seeds[s]);
            keys[s] = simulation->sample_keys(engine, shots);
        });
    return keys;
}

// None becomes an empty list, so counts works on a circuit without parameters when no values are
// given; any other object passes through unchanged.
py::object values_or_none(const py::object& values) { return values.is_none() ? py::object(py::list()) : values; }

// The options of compile and the sweeps, both keywords checked before the circuit is lowered.
RunOptions compile_options(const std::string& fusion, const std::string& precision) {
    // Fusion is parsed first, then precision is applied to the result; either call refuses a bad
    // keyword.
    return with_precision(parse_fusion(fusion), precision);
}

}  // namespace

void bind_compiled_functions(py::module_& m) {
    auto compiled = py::classh<CompiledCircuit>(
        m, "CompiledCircuit",
        "A parameterised circuit lowered once (vorn.compile); run, expval and counts take values for its "
        "parameters and give what the bound circuit gives, bit for bit, at the precision it was compiled "
        "with.");
    compiled.def_property_readonly("parameters", &CompiledCircuit::parameters)
        .def_property_readonly("n_qubits", &CompiledCircuit::n_qubits)
        .def_property_readonly(
            "precision", [](const CompiledCircuit& c) { return precision_text(c.options().precision); },
            "The element type of every run's state: 'double' (the default) or 'single', as given to compile.")
        .def(
            "run",
            [](const CompiledCircuit& c, const py::object& values) {
                // Values are read from Python objects, so this has to happen before the lock is
                // released.
                const std::vector<double> v = full_values_of(c.parameters(), values);
                py::gil_scoped_release unlocked;
                // The check lives until the lambda returns, so it covers the whole run.
                const internal::InterruptCheck check{SignalWatch{}};
                return c.run(v);
            },
            py::arg("values"),
            "run(values) -> State: the final state at `values` (a dict by Parameter or name, or a sequence in "
            "`parameters` order), as vorn.simulate(circuit.assign(values), 'statevector', fusion, "
            "precision=precision).state gives it (in double precision: vorn.run(circuit.assign(values), "
            "fusion)).")
        .def(
            "expval",
            [](const CompiledCircuit& c, const py::object& observable, const py::object& values) {
                const Hamiltonian h = one_observable(observable);
                const std::vector<double> v = full_values_of(c.parameters(), values);
                py::gil_scoped_release unlocked;
                const internal::InterruptCheck check{SignalWatch{}};
                return c.expval(h, v);
            },
            py::arg("observable"), py::arg("values"),
            "expval(observable, values) -> float: <H> at `values`; `observable` is a Pauli string or a "
            "Hamiltonian. Summed in double from the state of run(values), whatever the precision.")
        .def(
            "gradient",
            [](const CompiledCircuit& c, const py::object& observable, const py::object& values) {
                const Hamiltonian h = one_observable(observable);
                const std::vector<double> v = full_values_of(c.parameters(), values);
                // The gradient is computed in the inner block so the lock is held again before the
                // NumPy array is allocated below.
                std::vector<double> gradient;
                {
                    py::gil_scoped_release unlocked;
                    const internal::InterruptCheck check{SignalWatch{}};
                    gradient = c.gradient(h, v);
                }
                // A 1-D array with one entry per element that gradient returned.
                py::array_t<double> out(gradient.size());
                std::copy(gradient.begin(), gradient.end(), out.mutable_data());
                return out;
            },
            py::arg("observable"), py::arg("values"),
            "gradient(observable, values) -> numpy.ndarray: d<observable>/d(parameter) at `values` by the "
            "adjoint method, as vorn.gradient gives it. For a circuit compiled in double precision (a "
            "single-precision one is refused with ValueError).")
        .def(
            "counts",
            [](const CompiledCircuit& c, const py::object& shots, const py::object& values, const Seed& seed) {
                const std::size_t count = shot_count(shots);
                // values=None is mapped to an empty list before the full parameter vector is
                // built.
                const std::vector<double> v = full_values_of(c.parameters(), values_or_none(values));
                std::unique_ptr<Simulation> simulation;
                {
                    py::gil_scoped_release unlocked;
                    const internal::InterruptCheck check{SignalWatch{}};
                    simulation = c.simulate(v);
                }
                // Shots are drawn after the inner block ends, with the lock held again; the
                // optional seed is passed as given.
                return count_shots(*simulation, count, seed.value);
            },
            py::arg("shots") = 1024, py::arg("values") = py::none(), py::arg("seed") = py::none(),
            "counts(shots=1024, values=None, seed=None) -> dict: `shots` shots of the circuit at `values` "
            "(None for a circuit without parameters), drawn from its state vector: the same dict as "
            "vorn.counts(circuit.assign(values), shots, seed, method='statevector', fusion=..., "
            "precision=...).");
    m.def(
        "compile",
        [](const Circuit& circuit, const std::string& fusion, const std::string& precision) {
            const RunOptions options = compile_options(fusion, precision);
            // The circuit is copied while the lock is still held, and only the copy is read after
            // the lock is released.
            const Circuit copy = circuit;
            py::gil_scoped_release unlocked;
            return CompiledCircuit(copy, options);
        },
        py::arg("circuit"), py::arg("fusion") = "exact", py::arg("precision") = "double",
        "compile(circuit, fusion='exact', precision='double') -> CompiledCircuit\n\n"
        "Lowers a circuit with free parameters once, for runs at many values without binding or lowering "
        "again. Refuses, as run does, resets, conditioned operations and noise. `precision` ('double', the "
        "default, or 'single', as for simulate) holds for every run of the compiled circuit: its states, "
        "expectation values and shots are those of simulate(circuit.assign(values), precision=precision), "
        "bit for bit.");
    m.def(
        "expval_sweep",
        [](const Circuit& circuit, const py::object& observables, const py::object& values, const std::string& fusion,
           const std::string& precision) {
            // Options are parsed before the observables are converted and before any lowering.
            const RunOptions options = compile_options(fusion, precision);
            const std::vector<Hamiltonian> list = observable_list(observables);
            const Circuit copy = circuit;
            std::vector<double> table;
            std::size_t settings = 0;
            {
                // The compiled circuit and the rows live only in this block. The lock release also
                // ends at its close, so the output array is built with the lock held.
                const CompiledCircuit compiled(copy, options);
                // settings_of reads the NumPy array, so it runs before the lock is released.
                const std::vector<std::vector<double>> rows = settings_of(compiled, values);
                // The row count is saved outside the block because rows is destroyed at its end.
                settings = rows.size();
                py::gil_scoped_release unlocked;
                const internal::InterruptCheck check{SignalWatch{}};
                table = sweep(compiled, list, rows);
            }
            // The flat row-major table copies straight into the C-ordered (settings, observables)
            // array. With 2 settings and 3 observables, table[4] becomes out[1, 1].
            py::array_t<double> out({settings, list.size()});
            std::copy(table.begin(), table.end(), out.mutable_data());
            return out;
        },
        py::arg("circuit"), py::arg("observables"), py::arg("values"), py::arg("fusion") = "exact",
        py::arg("precision") = "double",
        "expval_sweep(circuit, observables, values, fusion='exact', precision='double') -> numpy.ndarray\n\n"
        "Expectation values at many settings in one call: `values` has shape (settings, parameters) in "
        "circuit.parameters order; `observables` is a Pauli string, a Hamiltonian, or a list of them. Returns "
        "an array of shape (settings, observables). Settings run side by side on the worker threads without "
        "the interpreter lock; the result is the same for any thread count and equals a loop of "
        "compile(circuit, fusion, precision).expval. With precision='single' each thread's state takes 8 "
        "bytes an amplitude (as the memory check counts it); the values are summed in double either way.");
    m.def(
        "counts_sweep",
        [](const Circuit& circuit, const py::object& shots, const py::object& values, const Seed& seed,
           const std::string& fusion, const std::string& precision) {
            const RunOptions options = compile_options(fusion, precision);
            const std::size_t count = shot_count(shots);
            const Circuit copy = circuit;
            const CompiledCircuit compiled(copy, options);
            const std::vector<std::vector<double>> rows = settings_of(compiled, values);
            // Each shot is kept as one 64-bit key, hence the limit. The check runs after compiling
            // and reading values, so errors from those steps come first.
            if (copy.n_clbits() > 64)
                throw std::invalid_argument("counts_sweep: at most 64 classical bits, got " + std::to_string(copy.n_clbits()));
            std::vector<std::vector<std::uint64_t>> keys;
            {
                py::gil_scoped_release unlocked;
                const internal::InterruptCheck check{SignalWatch{}};
                // The engine is built from the optional seed. commit is reached only if sweep_keys
                // returns without throwing.
                CallEngine engine(seed.value);
                // One 32-bit seed per setting is drawn in setting order before any thread starts,
                // so setting s's seed depends only on seed and s.
                const std::vector<std::uint32_t> seeds = internal::shot_seeds(engine.get(), rows.size());
                keys = sweep_keys(compiled, rows, count, seeds);
                engine.commit();
            }
            // One dict per setting, appended in setting order after the lock is held again.
            py::list out;
            for (std::vector<std::uint64_t>& setting : keys) {
                ShotTally tally(copy.n_clbits());
                tally.add_keys(setting);
                out.append(tally.to_dict());
            }
            return out;
        },
        py::arg("circuit"), py::arg("shots"), py::arg("values"), py::arg("seed") = py::none(),
        py::arg("fusion") = "exact", py::arg("precision") = "double",
        "counts_sweep(circuit, shots, values, seed=None, fusion='exact', precision='double') -> list[dict]\n\n"
        "`shots` shots at each setting of `values` (shape (settings, parameters)), drawn from the state vector: "
        "one counts dict per setting. Setting s draws with the seed that is output s of a Mersenne Twister "
        "(mt19937) seeded with `seed`, so entry s equals compile(circuit, fusion, precision).counts(shots, "
        "values[s], that seed), whatever the thread count. Settings run side by side on the worker threads "
        "without the interpreter lock.");
}

}  // namespace vorn::python
