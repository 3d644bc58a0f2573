#pragma once

#include <pybind11/pybind11.h>

#include <string>

// The texts of the errors the binding raises for arguments it cannot take, each built in one
// place. They name the argument and what was wrong with it, in Python's terms, where the binding
// library's own error would list every signature of the call instead.
namespace vorn::python {

// "float", "str", "qiskit.circuit.quantumcircuit.QuantumCircuit": builtins by their plain name.
inline std::string type_name(pybind11::handle object) {
    const pybind11::handle type = pybind11::type::handle_of(object);
    const std::string name = pybind11::str(type.attr("__qualname__"));
    const std::string module = pybind11::str(type.attr("__module__"));
    return module == "builtins" ? name : module + "." + name;
}

inline std::string qubit_type_message(pybind11::handle object) {
    return "vorn: a qubit index must be an int, not " + type_name(object);
}

inline std::string qubits_type_message(pybind11::handle object) {
    return "vorn: expected a qubit index or an iterable of qubit indices, not " + type_name(object);
}

inline std::string negative_qubit_message(const pybind11::int_& index) {
    return "vorn: qubit index " + std::string(pybind11::str(index)) +
           " is negative; qubits are numbered from 0 and a negative index does not count from the end";
}

inline std::string huge_qubit_message(const pybind11::int_& index) {
    return "vorn: qubit index " + std::string(pybind11::str(index)) + " is out of range";
}

inline std::string seed_type_message(pybind11::handle object) {
    return "vorn: seed must be an int or None, not " + type_name(object);
}

inline std::string seed_range_message(const pybind11::int_& seed) {
    return "vorn: seed must be in 0 .. 4294967295 (a 32-bit unsigned integer), got " +
           std::string(pybind11::str(seed));
}

// Circuits of other libraries are named with the call that converts them.
inline std::string circuit_type_message(pybind11::handle object) {
    const std::string name = type_name(object);
    std::string text = "vorn: expected a vorn.Circuit, got " + name;
    const auto from = [&](const char* package) { return name.rfind(package, 0) == 0; };
    if (from("qiskit.")) return text + "; convert it with vorn.from_qiskit(circuit)";
    if (from("cirq.") || from("cirq_"))
        return text + "; convert it through OpenQASM: vorn.from_qasm(cirq.qasm(circuit), dialect='standard')";
    if (from("pennylane."))
        return text + "; convert it through OpenQASM: write it with PennyLane's to_openqasm and read the text "
                      "with vorn.from_qasm(text, dialect='standard')";
    return text;
}

inline std::string complex_coefficient_message(const std::string& pauli, const std::string& coefficient) {
    return "vorn: the Hamiltonian term '" + pauli + "' has the complex coefficient " + coefficient +
           "; an expectation value of an operator that is not Hermitian is not a real number (imaginary "
           "parts up to 1e-12 are dropped)";
}

}  // namespace vorn::python
