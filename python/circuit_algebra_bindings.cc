/*
 * Adds Qiskit-named whole-circuit operations to the Circuit class: width aliases, copy, depth,
 * count_ops, compose, inverse and equality. Most delegate to the internal circuit-algebra
 * functions. This file turns Python arguments into their inputs. index_map converts an optional
 * iterable of indices into a qubit or classical-bit map, the identity when none is given.
 * count_ops tallies top-level records by kind name. Results come back as new circuits, except
 * compose with inplace=True, which replaces this circuit only after the new one is built.
 */
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/typing.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "arguments.h"
#include "bindings.h"
#include "circuit/circuit_algebra.h"
#include "circuit/messages.h"
#include "circuit_argument.h"
#include "qubit_arguments.h"

namespace py = pybind11;

namespace vorn::python {
namespace {

// A qubit or classical-bit map given as any iterable of indices (a list, a range, ...).
std::vector<std::size_t> index_map(const std::optional<py::object>& given, std::size_t identity_size) {
    // None or an omitted map gives the identity over the placed circuit's own width, e.g.
    // identity_size 3 gives [0, 1, 2].
    if (!given || given->is_none()) {
        std::vector<std::size_t> identity(identity_size);
        for (std::size_t i = 0; i < identity_size; ++i) identity[i] = i;
        return identity;
    }
    // A lone integer, text, or any non-iterable is refused with a TypeError before qubit_indices
    // runs. A single qubit must therefore be passed as a one-element list, e.g. qubits=[2], not
    // qubits=2.
    if (PyIndex_Check(given->ptr()) || is_text(*given) || !is_iterable(*given))
        throw py::type_error(qubits_type_message(*given));
    return qubit_indices(*given);
}

// Counts by kind name, most frequent first, ties in the order the kinds first appear.
py::typing::Dict<py::str, py::int_> count_ops(const Circuit& circuit) {
    std::vector<std::pair<std::string, std::size_t>> counts;
    // Only top-level nodes are visited, so a block counts once however many records its
    // sub-circuit holds.
    for (const DagNode& node : circuit.dag().nodes) {
        const std::string name(kind_name(node.gate.kind));
        // A linear lookup per record. The vector keeps kinds in first-appearance order, which the
        // stable sort below relies on.
        auto found = std::find_if(counts.begin(), counts.end(), [&](const auto& entry) { return entry.first == name; });
        if (found == counts.end()) {
            counts.emplace_back(name, 1);
        } else {
            ++found->second;
        }
    }
    // Sorts descending by count, and stability keeps first-appearance order among ties. For
    // example, records h, cx, h, x give h: 2, cx: 1, x: 1.
    std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    py::typing::Dict<py::str, py::int_> result;
    // Python dicts keep insertion order, so the sorted order reaches the caller intact.
    for (const auto& [name, count] : counts) result[py::str(name)] = count;
    return result;
}

}  // namespace

// The whole-circuit operations that Qiskit users reach for, under Qiskit's names.
void define_circuit_algebra(CircuitClass& circuit) {
    circuit.def_property_readonly("num_qubits", &Circuit::n_qubits,
                                  "The number of qubits: ``n_qubits`` under Qiskit's name.");
    circuit.def_property_readonly("num_clbits", &Circuit::n_clbits,
                                  "The number of classical bits: ``n_clbits`` under Qiskit's name.");
    circuit.def(
        "copy",
        [](const Circuit& c, const std::optional<std::string>& name) {
            // With a name, renamed makes the copy under it. Without one, a plain copy keeps this
            // circuit's name.
            return name ? internal::renamed(c, *name) : Circuit(c);
        },
        "A copy of the circuit (records, classical register and measurements_collapse), under ``name`` "
        "when one is given. The copy shares nothing that can change: later changes to either circuit do "
        "not reach the other.",
        py::arg("name") = py::none());
    circuit.def("depth", &internal::depth,
                "The number of layers, as Qiskit counts them: the longest chain of records that follow one "
                "another on a shared qubit or classical bit. Every gate, measurement, reset, block, "
                "conditioned operation and noise record counts one (a block as a whole, as Qiskit counts a "
                "composite instruction); barriers and probes count none.");
    circuit.def("count_ops", &count_ops,
                "How many top-level records of each kind the circuit holds: a dict from kind name ('h', "
                "'cx', 'measure', 'block', ...) to count, most frequent first, as Qiskit's count_ops gives. "
                "A block counts once, as 'block'; ``p`` gates count as 'u', the record they make.");
    circuit.def(
        "compose",
        [](Circuit& self, const CircuitArgument& other, const std::optional<py::object>& qubits,
           const std::optional<py::object>& clbits, bool front, bool inplace) -> std::optional<Circuit> {
            // get() raises an empty RuntimeError when other is None (deref), before any map is
            // built.
            const Circuit& placed = other.get();
            internal::ComposeMap map;
            // The width is checked here only when no qubit map is given, because the identity map
            // would then name qubits beyond this circuit. Composing a 5-qubit circuit onto a
            // 3-qubit one without qubits raises ValueError.
            if (!qubits || qubits->is_none()) {
                if (placed.n_qubits() > self.n_qubits())
                    throw std::invalid_argument(internal::compose_width_message(placed.n_qubits(), self.n_qubits()));
            }
            map.qubits = index_map(qubits, placed.n_qubits());
            // The classical-bit map defaults to the identity over the placed circuit's classical
            // bits. The register is allowed to grow to fit them.
            map.clbits = index_map(clbits, placed.n_clbits());
            map.front = front;
            // compose builds a separate result, so self is untouched if it throws.
            Circuit result = internal::compose(self, placed, map);
            if (!inplace) return result;
            // Self is replaced only after compose has succeeded. Returning nullopt gives Python
            // None.
            self = std::move(result);
            return std::nullopt;
        },
        "The circuit followed by ``other`` (a Circuit of at most as many qubits), as Qiskit's compose: "
        "``other``'s qubit i lands on ``qubits[i]`` (default: qubit i), and its classical bit i on "
        "``clbits[i]`` (default: bit i; the register grows as needed). With ``front=True``, ``other`` comes "
        "first. Returns the new circuit, or, with ``inplace=True``, changes this one and returns None. The "
        "result keeps this circuit's name, and means its measurements where they stand when either circuit "
        "does (measurements_collapse). Both maps may be any iterable of indices.",
        py::arg("other"), py::arg("qubits") = py::none(), py::arg("clbits") = py::none(), py::arg("front") = false,
        py::arg("inplace") = false);
    circuit.def("inverse", &internal::inverse,
                "The circuit that undoes this one: the records in reverse order, each replaced by its exact "
                "inverse (s by sdg, t by tdg, sx by sxdg, rx(t) by rx(-t), u(t, p, l) by u(-t, -l, -p), cu4 "
                "likewise with -gamma; csx, c3sqrtx and rc3x, whose fourth power is the identity, by three "
                "of themselves; a block by a block of its sub-circuit's inverse, its label marked '_dg'). "
                "Barriers and probes stay. The circuit's name is marked '_dg' too. A measurement, reset, "
                "conditioned operation, noise record or readout error has no inverse: ValueError naming the "
                "first top-level record that holds one.");
    circuit.def(
        "__eq__",
        [](const Circuit& self, const py::object& other) -> py::object {
            // Returning NotImplemented lets Python try the other operand's __eq__ and then fall
            // back to identity. So circuit == 3 is False rather than an error.
            if (!py::isinstance<Circuit>(other)) return py::reinterpret_borrow<py::object>(Py_NotImplemented);
            return py::bool_(internal::same_circuit(self, other.cast<const Circuit&>()));
        },
        "Equal by value: the same qubit count, classical register, measurements_collapse and records "
        "(kinds, qubits, labels, classical bits, angles bit for bit, block sub-circuits by value). The "
        "circuits' names are not compared, as Qiskit does not compare them. Circuits are unhashable, since "
        "they change as gates are added.",
        py::arg("other"));
}

}  // namespace vorn::python
