#include <pybind11/pybind11.h>

#include <string>

#include "arguments.h"
#include "bindings.h"
#include "methods.h"
#include "mpi4py_communicator.h"
#include "unlocked_run.h"

namespace py = pybind11;

namespace vorn::python {

// The calls that return the final state of a circuit (and the states at its probes), made without
// the interpreter lock (see unlocked_run.h).
void bind_run_functions(py::module_& m) {
    m.def(
        "run",
        [](const Circuit* circuit) {
            warn_if_launched_split();
            return run_unlocked(deref(circuit), [](const Circuit& copy) { return vorn::run(copy); });
        },
        "Simulate the circuit and return the resulting state vector.", py::arg("circuit"));
    // A second form rather than a default on the first, so the one-argument signature and its text
    // stay as they are.
    m.def(
        "run",
        [](const Circuit* circuit, const std::string& fusion) {
            warn_if_launched_split();
            const RunOptions options = parse_fusion(fusion);
            return run_unlocked(deref(circuit),
                                [&](const Circuit& copy) { return vorn::run(copy, options); });
        },
        "Simulate the circuit with a choice of gate fusion: 'exact' (the default) fuses only consecutive "
        "gates on the same qubits and fixes every result to the last bit; 'wide' gathers gates into blocks "
        "of up to four qubits and runs of diagonal gates into single passes, much faster on deep circuits, "
        "with results that agree to about 1e-12.",
        py::arg("circuit"), py::arg("fusion"));
    m.def(
        "run_with_probes",
        [](const Circuit* circuit) {
            return run_unlocked(deref(circuit),
                                [](const Circuit& copy) { return vorn::run_with_probes(copy); });
        },
        "Simulate, capturing the state at each probe() (in circuit order).", py::arg("circuit"));
}

}  // namespace vorn::python
