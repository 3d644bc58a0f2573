/*
 * Binds with_noise for any circuit argument that CircuitArgument accepts and returns a new circuit
 * with the model's channels and readout errors added as noise records; the model is taken as const
 * and is not changed.
 */
#include <pybind11/pybind11.h>

#include "arguments.h"
#include "bindings.h"
#include "circuit_argument.h"

namespace py = pybind11;

namespace vorn::python {

void bind_noise_functions(py::module_& m) {
    m.def(
        "with_noise",
        [](const CircuitArgument& circuit, const NoiseModel& model) { return with_noise(circuit.get(), model); },
        "A new circuit with the model's channels after every matching gate and its readout errors after "
        "every measurement, as noise records (blocks are flattened onto the circuit's qubits).",
        py::arg("circuit"), py::arg("model"));
}

}  // namespace vorn::python
