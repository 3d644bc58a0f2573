#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "arguments.h"
#include "bindings.h"
#include "methods.h"
#include "vorn/simulation.h"

namespace py = pybind11;

namespace vorn::python {
namespace {

using Terms = Sequence<std::pair<double, std::string>>;

}  // namespace

void bind_simulation(py::module_& m) {
    m.def(
        "run", [](const Circuit* circuit) { return vorn::run(deref(circuit)); },
        "Simulate the circuit and return the resulting state vector.", py::arg("circuit"));
    // A second form rather than a default on the first, so the one-argument signature and its text
    // stay as they are.
    m.def(
        "run",
        [](const Circuit* circuit, const std::string& fusion) {
            const RunOptions options = parse_fusion(fusion);
            return vorn::run(deref(circuit), options);
        },
        "Simulate the circuit with a choice of gate fusion: 'exact' (the default) fuses only consecutive "
        "gates on the same qubits and fixes every result to the last bit; 'wide' gathers gates into blocks "
        "of up to four qubits and runs of diagonal gates into single passes, much faster on deep circuits, "
        "with results that agree to about 1e-12.",
        py::arg("circuit"), py::arg("fusion"));
    m.def(
        "set_num_threads", &vorn::set_num_threads,
        "Threads the state-vector backend uses to apply each gate (0 = hardware concurrency). Defaults to 1; "
        "only large states are parallelized.",
        py::arg("threads"));
    m.def("num_threads", &vorn::num_threads, "The current state-vector thread count.");

    // Tried in this order: the class of the first argument picks the state or circuit forms, a text
    // second argument the Pauli-string form and a sequence the Hamiltonian form.
    m.def(
        "expval",
        [](const State* state, const std::string& pauli) { return vorn::expval(deref(state), pauli); },
        "Expectation value <psi|P|psi> of a Pauli-string observable (e.g. \"ZZ\"), read right-to-left so the "
        "rightmost character acts on qubit 0. Returns a real number in [-1, 1].",
        py::arg("state"), py::arg("pauli"));
    m.def(
        "expval",
        [](const State* state, const Terms& hamiltonian) {
            return vorn::expval(deref(state), hamiltonian.items);
        },
        "Expectation value <psi|H|psi> of a Hamiltonian: a list of (coefficient, Pauli) terms, e.g. [(0.5, "
        "\"ZZ\"), (0.3, \"XI\")].",
        py::arg("state"), py::arg("hamiltonian"));
    m.def(
        "expval",
        [](const Circuit* circuit, const std::string& pauli, const std::string& method) {
            const Method chosen = parse_method(method);
            return vorn::expval(deref(circuit), pauli, chosen);
        },
        "Expectation value of a Pauli string over a circuit's final state. `method` is 'auto' (default), "
        "'statevector', or 'stabilizer'; Clifford circuits use the stabilizer engine without forming a 2^n "
        "state vector.",
        py::arg("circuit"), py::arg("pauli"), py::arg("method") = "auto");
    m.def(
        "expval",
        [](const Circuit* circuit, const Terms& hamiltonian, const std::string& method) {
            const Method chosen = parse_method(method);
            return vorn::expval(deref(circuit), hamiltonian.items, chosen);
        },
        "Expectation value of a Hamiltonian over a circuit's final state (see the Pauli-string overload for "
        "`method`).",
        py::arg("circuit"), py::arg("hamiltonian"), py::arg("method") = "auto");

    m.def(
        "is_clifford", [](const Circuit* circuit) { return vorn::is_clifford(deref(circuit)); },
        "True if the circuit uses only Clifford gates, so the stabilizer backend can simulate it.",
        py::arg("circuit"));
    m.def(
        "chosen_method",
        [](const Circuit* circuit) { return method_text(vorn::chosen_method(deref(circuit))); },
        "The backend 'auto' picks for this circuit: 'stabilizer' for Clifford circuits, 'statevector' "
        "otherwise.",
        py::arg("circuit"));
}

// A seed builds a fresh engine for this one call, so equal seeds give equal results whatever ran
// before; without one the library's per-thread engine is used.
void bind_sampling(py::module_& m) {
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
            if (!seed) return vorn::sample(deref(circuit), chosen);
            std::mt19937 engine(*seed);
            return vorn::sample(deref(circuit), engine, chosen);
        },
        "Run the circuit and sample one shot of its measurements, returning the classical register. `method` "
        "is 'auto' (default), 'statevector', or 'stabilizer'. Pass `seed` for a reproducible result.",
        py::arg("circuit"), py::arg("seed") = py::none(), py::arg("method") = "auto");
}

}  // namespace vorn::python
