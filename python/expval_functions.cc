/*
 * Registers four overloads of the module function expval: a State or a Circuit, each paired with
 * either a Pauli string or a Hamiltonian. The State forms compute straight from the state. The
 * Circuit forms parse the method name first and then run the evaluation through run_unlocked on
 * the circuit.
 */
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>

#include "arguments.h"
#include "bindings.h"
#include "hamiltonian_argument.h"
#include "methods.h"
#include "mpi4py_communicator.h"
#include "unlocked_run.h"

namespace py = pybind11;

namespace vorn::python {

void bind_expval_functions(py::module_& m) {
    // Tried in this order: the class of the first argument picks the state or circuit forms, a text
    // second argument the Pauli-string form and a sequence the Hamiltonian form. The circuit forms
    // simulate without the interpreter lock (see unlocked_run.h).
    m.def(
        "expval",
        [](const State* state, const std::string& pauli) { return vorn::expval(deref(state), pauli); },
        "Expectation value <psi|P|psi> of a Pauli-string observable (e.g. \"ZZ\"), read right-to-left so the "
        "rightmost character acts on qubit 0. Returns a real number in [-1, 1].",
        py::arg("state"), py::arg("pauli"));
    // A plain string never reaches this overload's Hamiltonian caster. The string form is
    // registered first, and the caster also rejects text.
    m.def(
        "expval",
        [](const State* state, const HamiltonianTerms& hamiltonian) {
            // items holds (real coefficient, Pauli) pairs. The caster has already dropped or
            // refused any imaginary parts.
            return vorn::expval(deref(state), hamiltonian.items);
        },
        "Expectation value <psi|H|psi> of a Hamiltonian: a list of (coefficient, Pauli) terms, e.g. [(0.5, "
        "\"ZZ\"), (0.3, \"XI\")].",
        py::arg("state"), py::arg("hamiltonian"));
    m.def(
        "expval",
        [](const Circuit* circuit, const std::string& pauli, const std::string& method) {
            warn_if_launched_split();
            // Parsing happens while the interpreter lock is still held, so an unknown method name
            // fails before any simulation starts.
            const Method chosen = parse_method(method);
            // The lambda captures pauli and chosen by reference. Both outlive the call, because
            // run_unlocked returns the lambda's result before this function returns.
            return run_unlocked(deref(circuit),
                                [&](const Circuit& copy) { return vorn::expval(copy, pauli, chosen); });
        },
        "Expectation value of a Pauli string over a circuit's final state. `method` is 'auto' (default), "
        "'statevector', or 'stabilizer'; Clifford circuits use the stabilizer engine without forming a 2^n "
        "state vector.",
        py::arg("circuit"), py::arg("pauli"), py::arg("method") = "auto");
    m.def(
        "expval",
        [](const Circuit* circuit, const HamiltonianTerms& hamiltonian, const std::string& method) {
            warn_if_launched_split();
            const Method chosen = parse_method(method);
            // hamiltonian is read by reference inside the lambda and stays alive for the whole
            // run_unlocked call.
            return run_unlocked(deref(circuit), [&](const Circuit& copy) {
                return vorn::expval(copy, hamiltonian.items, chosen);
            });
        },
        "Expectation value of a Hamiltonian over a circuit's final state (see the Pauli-string overload for "
        "`method`).",
        py::arg("circuit"), py::arg("hamiltonian"), py::arg("method") = "auto");
}

}  // namespace vorn::python
