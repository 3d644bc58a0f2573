#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "arguments.h"
#include "bindings.h"
#include "circuit_argument.h"
#include "methods.h"
#include "mpi4py_communicator.h"
#include "python_spellings.h"
#include "seed_argument.h"
#include "shot_drawing.h"
#include "signal_watch.h"
#include "simulation/backends.h"
#include "unlocked_run.h"

namespace py = pybind11;

namespace vorn::python {
namespace {

// The circuit is lowered while the interpreter lock is held, so no other Python thread can change
// what is being simulated, and the lowered program (which points nowhere into the circuit) is
// simulated without the lock. A NaN or infinite angle is refused whatever the method, so that no
// method makes up an answer of its own; rotations by multiples of pi/2 run on the tableau, as
// Clifford circuits from other tools spell their Clifford gates.
std::unique_ptr<Simulation> simulate_copy(const Circuit& circuit, Method method, RunOptions options,
                                          const NoiseModel* noise) {
    options.finite_angles = true;
    options.clifford_angles = true;
    return with_python_spellings([&] {
        const internal::InterruptCheck check{SignalWatch{}};
        internal::Program program =
            noise == nullptr ? internal::lower_for_method(circuit, method, options)
                             : internal::lower_for_method(with_noise(circuit, *noise), method, options);
        py::gil_scoped_release unlocked;
        return internal::simulate_program(std::move(program), method, options);
    });
}

}  // namespace

// A seed builds a fresh engine for this one call, so equal seeds give equal results whatever ran
// before; without one the library's per-thread engine is used.
void bind_shot_functions(py::module_& m) {
    m.def(
        "measure",
        [](const State* state, std::optional<std::uint32_t> seed) -> std::size_t {
            if (!seed) return vorn::measure(deref(state));
            std::mt19937 engine(*seed);
            return vorn::measure(deref(state), engine);
        },
        "Sample a basis-state index from the state vector (Born rule). Pass `seed` for a reproducible "
        "result.",
        py::arg("state"), py::arg("seed") = py::none());
    m.def(
        "sample",
        [](const Circuit* circuit, std::optional<std::uint32_t> seed, const std::string& method) {
            const Method chosen = parse_method(method);
            // Without a seed the thread's default engine draws, as the native call without an
            // engine would; an interrupted call leaves it where it was (see CallEngine).
            return run_unlocked(deref(circuit), [&](const Circuit& copy) {
                CallEngine engine(seed);
                std::vector<int> shot = vorn::sample(copy, engine.get(), chosen);
                engine.commit();
                return shot;
            });
        },
        "Run the circuit and sample one shot of its measurements, returning the classical register. `method` "
        "is 'auto' (default), 'statevector', or 'stabilizer'. Pass `seed` for a reproducible result.",
        py::arg("circuit"), py::arg("seed") = py::none(), py::arg("method") = "auto");
    m.def(
        "simulate",
        [](const CircuitArgument& circuit, const std::string& method, const std::string& fusion,
           const NoiseModel* noise, const std::string& precision) {
            warn_if_launched_split();
            const Method chosen = parse_any_method(method);
            const RunOptions options = with_precision(parse_fusion(fusion), precision);
            return simulate_copy(circuit.get(), chosen, options, noise);
        },
        "Simulate the circuit once and keep the result for many shots and expectation values. `method` is "
        "'auto' (default), 'statevector', 'stabilizer', 'trajectory' (every shot simulated from the start, "
        "measurements read where they stand; a circuit where that reads the same as the final state, with no "
        "reset, condition or noise and no qubit acted on after its measurement, is simulated once as 'auto' "
        "would, and its name is then 'stabilizer' or 'state vector'), 'density_matrix' (the exact mixed "
        "state, at most 12 qubits; shots drawn from the exact distribution of the register), or 'frames' "
        "(shots of a Clifford circuit with Pauli noise drawn as Pauli frames relative to one reference shot, "
        "1024 at a time in bit-packed words: the distribution of 'stabilizer' at a fraction of the cost; "
        "conditioned operations other than Pauli gates are refused; never picked by 'auto'); `fusion` "
        "('exact', the default, or 'wide') is the state vector's gate fusion (see run). With `noise` (a "
        "NoiseModel), the circuit is simulated with the model's channels and readout errors, shot by shot "
        "(see with_noise). Runs without the interpreter lock; Ctrl-C interrupts it. `precision` ('double', "
        "the default, or 'single': two float32 per amplitude, half the memory and about 1e-7 accuracy per "
        "pass) is the element type of the state vectors, the final state's and the shots'; expectation "
        "values and draws are summed in double either way.",
        py::arg("circuit"), py::arg("method") = "auto", py::arg("fusion") = "exact",
        py::arg("noise") = py::none(), py::arg("precision") = "double");
    m.def(
        "counts",
        [](const CircuitArgument& circuit, const py::object& shots, const Seed& seed, const std::string& method,
           const std::string& fusion, const NoiseModel* noise, const std::string& precision) {
            warn_if_launched_split();
            const Method chosen = parse_any_method(method);
            const RunOptions options = with_precision(parse_fusion(fusion), precision);
            const std::size_t count = shot_count(shots);
            const std::unique_ptr<Simulation> simulation = simulate_copy(circuit.get(), chosen, options, noise);
            return count_shots(*simulation, count, seed.value);
        },
        "Simulate the circuit once and count `shots` shots: a dict from bit string (classical bit 0 "
        "rightmost) to count. The same as simulate(circuit, method, fusion, noise).counts(shots, seed). A "
        "circuit without classical bits counts every shot as the empty register ``''``: measure the qubits "
        "(``measure_all``) to count their values. `precision` as for simulate (and passed to it).",
        py::arg("circuit"), py::arg("shots") = 1024, py::arg("seed") = py::none(), py::arg("method") = "auto",
        py::arg("fusion") = "exact", py::arg("noise") = py::none(), py::arg("precision") = "double");
}

}  // namespace vorn::python
