/*
 * Exposes the gate catalog to Python through two module functions. gate_catalog walks every kind
 * index from 0 to kind_count, keeps only the rows whose record type is gate, and turns each one
 * into a dict. gate_matrix finds a row by its method name and checks the angle count. It then
 * builds a Gate on qubits 0 to k-1 with those angles and copies the catalog's matrix into a 2^k by
 * 2^k NumPy array. Both functions read the same rows, so the listing and the matrices agree on
 * names and argument order.
 */
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <complex>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bindings.h"
#include "circuit/gate_catalog.h"

namespace py = pybind11;

// The gate catalog, read-only: what each builder takes and what it applies. The API reference's
// gate table is generated from these two calls, so it cannot drift from the library.
namespace vorn::python {
namespace {

bool is_gate(const internal::GateInfo& row) { return row.type == internal::RecordType::gate; }

// A linear search over every kind. A name that matches only a non-gate row is refused as unknown,
// just like a misspelt one.
const internal::GateInfo& gate_row(const std::string& name) {
    for (std::uint32_t k = 0; k < internal::kind_count; ++k) {
        const internal::GateInfo& row = *internal::gate_info(static_cast<GateKind>(k));
        if (is_gate(row) && name == row.name) return row;
    }
    throw py::value_error("vorn: no gate kind is named '" + name + "' (vorn.gate_catalog() lists them)");
}

py::dict describe(const internal::GateInfo& row) {
    std::vector<std::string> arguments;
    // Takes the first n_qubits + n_angles names from builder.args, qubits first, so each gate
    // row's argument list must hold at least that many names.
    for (std::size_t i = 0; i < row.n_qubits + row.n_angles; ++i) arguments.emplace_back(row.builder.args[i]);
    py::dict entry;
    entry["name"] = row.name;
    entry["arguments"] = arguments;
    entry["n_qubits"] = row.n_qubits;
    entry["n_angles"] = row.n_angles;
    entry["n_controls"] = row.n_controls;
    entry["qasm"] = row.qasm_name;
    entry["standard_qasm"] = row.standard.name;
    entry["clifford"] = row.clifford;
    entry["diagonal"] = row.diagonal;
    entry["doc"] = row.builder.doc;
    return entry;
}

}  // namespace

void bind_catalog_functions(py::module_& m) {
    m.def(
        "gate_catalog",
        []() {
            py::list rows;
            // Kind order is the numeric order of GateKind. Non-gate kinds are skipped, so the list
            // can be shorter than kind_count.
            for (std::uint32_t k = 0; k < internal::kind_count; ++k) {
                const internal::GateInfo& row = *internal::gate_info(static_cast<GateKind>(k));
                if (is_gate(row)) rows.append(describe(row));
            }
            return rows;
        },
        "Every gate kind, one dict each in kind order: ``name`` (the Circuit method), ``arguments`` (its\n"
        "parameter names in order: qubits first, then angles), ``n_qubits``, ``n_angles``, ``n_controls``\n"
        "(leading qubits that control the rest), ``qasm`` (the library's own OpenQASM spelling),\n"
        "``standard_qasm`` (the standard dialect's), ``clifford`` (the stabilizer tableau applies it\n"
        "for every angle), ``diagonal`` and ``doc`` (the builder's docstring).");
    m.def(
        "gate_matrix",
        [](const std::string& name, const std::vector<double>& angles) {
            const internal::GateInfo& row = gate_row(name);
            // The count must match exactly. For a one-angle kind given no angles, the message ends
            // "takes 1 angle, got 0". For a two-angle kind given one, it ends "takes 2 angles, got
            // 1".
            if (angles.size() != row.n_angles) {
                throw py::value_error("vorn: " + name + " takes " + std::to_string(row.n_angles) + " angle" +
                                      (row.n_angles == 1 ? "" : "s") + ", got " +
                                      std::to_string(angles.size()));
            }
            Gate gate;
            gate.kind = row.kind;
            // Gives the builder's m-th qubit index m, so bit m of a matrix index stands for that
            // argument, as the docstring promises.
            for (std::size_t q = 0; q < row.n_qubits; ++q) gate.qubits.push_back(q);
            gate.params = angles;
            const std::vector<std::complex<double>> matrix = internal::catalog_matrix(gate);
            // dim is 2^k, e.g. 4 for a two-qubit kind. The array is C-ordered, so the flat matrix
            // is copied straight in row by row, and it must hold dim * dim entries.
            const std::size_t dim = std::size_t{1} << row.n_qubits;
            py::array_t<std::complex<double>> out({dim, dim});
            std::complex<double>* data = out.mutable_data();
            for (std::size_t i = 0; i < matrix.size(); ++i) data[i] = matrix[i];
            return out;
        },
        "The unitary a gate kind applies, as a complex128 array of shape (2^k, 2^k) for a k-qubit kind,\n"
        "with the given angles in radians (in the builder's order). Bit m of a row or column index\n"
        "stands for the builder's m-th qubit argument: the first qubit is the least significant bit, as\n"
        "qubit 0 is in a state's index.",
        py::arg("name"), py::arg("angles") = std::vector<double>{});
}

}  // namespace vorn::python
