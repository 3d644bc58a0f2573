#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "angle_argument.h"
#include "arguments.h"
#include "bindings.h"
#include "builder_docs.h"
#include "qubit_arguments.h"
#include "circuit/gate_catalog.h"
#include "circuit/gate_shape.h"
#include "pickle_bytes.h"

namespace py = pybind11;

namespace vorn::python {
namespace {

constexpr std::size_t max_builder_angles = 4;

// Python has listed the first gate builders in this order; every later kind follows in kind order.
constexpr GateKind first_builders[] = {
    GateKind::h,   GateKind::x,   GateKind::y,   GateKind::z,    GateKind::s,   GateKind::sdg,
    GateKind::t,   GateKind::tdg, GateKind::ch,  GateKind::cx,   GateKind::cy,  GateKind::rx,
    GateKind::ry,  GateKind::rz,  GateKind::u,   GateKind::cz,   GateKind::crx, GateKind::cry,
    GateKind::crz, GateKind::cu,  GateKind::swap, GateKind::ccx, GateKind::cswap, GateKind::cp,
};

// The gate builders come from the catalog rows: each row names its method, its docstring and its
// arguments, and its shape (qubits, angles) picks the signature. Angles are numbers, parameters or
// affine expressions of them (angle_argument.h). The first
// builders take qubits as plain unsigned integers, as they always have (a one-qubit builder also
// takes an iterable of them); the later ones check each qubit argument themselves and say what is
// wrong with it (qubit_arguments.h).
template <std::size_t, typename T>
using Each = T;

template <bool First>
using QubitArgument = std::conditional_t<First, std::size_t, QubitIndex>;

inline std::size_t index_of(std::size_t q) { return q; }
inline std::size_t index_of(const QubitIndex& q) { return q.value; }

// The record of one builder call. Angles that are all numbers make the record they always made.
inline Gate gate_record(GateKind kind, std::vector<std::size_t> qubits, const std::vector<AngleArgument>& angles) {
    Gate gate;
    gate.kind = kind;
    gate.qubits = std::move(qubits);
    bool symbolic = false;
    for (const AngleArgument& angle : angles) {
        gate.params.push_back(angle.value.constant);
        symbolic = symbolic || !angle.value.is_constant();
    }
    if (symbolic)
        for (const AngleArgument& angle : angles) gate.angle_exprs.push_back(angle.value);
    return gate;
}

// One gate on each listed qubit, in order; all of them are checked before any is added.
template <bool Strict>
void add_on_each(Circuit& c, GateKind kind, const OneOrMoreQubits<Strict>& qubits,
                 const std::vector<AngleArgument>& angles) {
    for (const std::size_t q : qubits.items) c.require_in_range(q);
    for (const std::size_t q : qubits.items) c.add(gate_record(kind, {q}, angles));
}

template <bool First, std::size_t... Q, std::size_t... A>
void define_builder(CircuitClass& circuit, const internal::GateInfo& row, const std::string& doc,
                    std::index_sequence<Q...>, std::index_sequence<A...>) {
    const GateKind kind = row.kind;
    if constexpr (sizeof...(Q) == 1) {
        circuit.def(
            row.name,
            [kind](Circuit& c, const OneOrMoreQubits<First>& qubits, Each<A, AngleArgument>... angles) {
                if (qubits.items.size() == 1) {
                    c.add(gate_record(kind, {qubits.items[0]}, {angles...}));
                    return;
                }
                add_on_each(c, kind, qubits, {angles...});
            },
            doc.c_str(), py::arg(row.builder.args[Q])..., py::arg(row.builder.args[sizeof...(Q) + A])...);
    } else {
        circuit.def(
            row.name,
            [kind](Circuit& c, Each<Q, QubitArgument<First>>... qubits, Each<A, AngleArgument>... angles) {
                c.add(gate_record(kind, {index_of(qubits)...}, {angles...}));
            },
            doc.c_str(), py::arg(row.builder.args[Q])..., py::arg(row.builder.args[sizeof...(Q) + A])...);
    }
}

// Tries every shape up to the widest kind and the most angles.
template <bool First, std::size_t Qubits = 1, std::size_t Angles = 0>
void define_builder(CircuitClass& circuit, const internal::GateInfo& row, const std::string& doc) {
    if constexpr (Qubits <= internal::max_gate_qubits) {
        if constexpr (Angles <= max_builder_angles) {
            if (row.n_qubits == Qubits && row.n_angles == Angles) {
                define_builder<First>(circuit, row, doc, std::make_index_sequence<Qubits>(),
                                      std::make_index_sequence<Angles>());
                return;
            }
            define_builder<First, Qubits, Angles + 1>(circuit, row, doc);
        } else {
            define_builder<First, Qubits + 1, 0>(circuit, row, doc);
        }
    } else {
        throw std::logic_error(std::string("no builder shape for ") + row.name);
    }
}

void define_gate_builders(CircuitClass& circuit) {
    for (const GateKind kind : first_builders) {
        const internal::GateInfo& row = *internal::gate_info(kind);
        define_builder<true>(circuit, row, row.builder.doc);
    }
    for (std::uint32_t k = internal::unitary_kind_count; k < internal::kind_count; ++k) {
        const internal::GateInfo& row = *internal::gate_info(static_cast<GateKind>(k));
        if (row.type == internal::RecordType::gate) define_builder<false>(circuit, row, later_builder_doc(row));
    }
}

// Reads the records by position on every step, so a circuit that grows while it is iterated is
// never read through a stale pointer; the records added meanwhile are not visited.
struct RecordIterator {
    const Circuit* circuit;
    std::size_t index;

    Gate operator*() const { return circuit->dag().nodes[index].gate; }
    RecordIterator& operator++() {
        ++index;
        return *this;
    }
    bool operator==(const RecordIterator& other) const { return index == other.index; }
};

}  // namespace

CircuitClass declare_circuit(py::module_& m) {
    return CircuitClass(m, "Circuit", "A quantum circuit (a DAG of gates).");
}

void define_circuit(CircuitClass& circuit) {
    circuit.def(py::init<std::size_t, std::string>(), py::arg("n_qubits"), py::arg("name") = "")
        .def_property_readonly("n_qubits", &Circuit::n_qubits)
        .def_property_readonly("n_clbits", &Circuit::n_clbits)
        .def_property_readonly("name", &Circuit::name)
        .def_property_readonly("nesting_depth", &Circuit::nesting_depth,
                               "0 without blocks, else one more than the deepest block's sub-circuit.");
    define_gate_builders(circuit);
    // The readers and from_qiskit make the same record of p and u1.
    circuit.def(
        "p",
        [](Circuit& c, const LaterBuilderQubits& qubits, const AngleArgument& lam) {
            add_on_each(c, GateKind::u, qubits, {AngleArgument{0.0}, AngleArgument{0.0}, lam});
        },
        phase_builder_doc, py::arg("qubit"), py::arg("lam"));
    circuit
        // Tried in this order: a lone text argument is a label, a sequence is a qubit list.
        .def(
            "barrier", [](Circuit& circuit, const std::string& label) { circuit.barrier(label); },
            "Add a barrier across all qubits.", py::arg("label") = "")
        .def(
            "barrier",
            [](Circuit& circuit, const Sequence<std::size_t>& qubits, const std::string& label) {
                circuit.barrier(qubits.items, label);
            },
            "Add a barrier across a subset of qubits.", py::arg("qubits"), py::arg("label") = "")
        // Python's measure widens the register no further than max_clbits; the one bit whose
        // successor does not fit keeps the native refusal.
        .def(
            "measure",
            [](Circuit& c, std::size_t qubit, std::size_t clbit) {
                c.require_in_range(qubit);
                if (clbit != std::numeric_limits<std::size_t>::max()) c.require_register_room(clbit);
                c.measure(qubit, clbit);
            },
            "Measure a qubit into a classical bit.", py::arg("qubit"), py::arg("clbit"))
        .def("measure_all", &Circuit::measure_all, "Measure every qubit i into classical bit i.")
        .def("probe", &Circuit::probe, "Mark a point to capture the state (see run_with_probes).",
             py::arg("label") = "")
        .def(
            "append",
            [](Circuit& circuit, const Circuit* sub, const Sequence<std::size_t>& qubits,
               const std::string& name) { circuit.append(deref(sub), qubits.items, name); },
            "Append a sub-circuit as a single composite block.", py::arg("sub"), py::arg("qubits"),
            py::arg("name") = "")
        .def("decompose", &Circuit::decompose, "Return a copy with composite blocks expanded one level.")
        .def("print", &Circuit::print, "Render the circuit as ASCII art.")
        .def("__str__", &Circuit::print)
        .def("__repr__", [](const Circuit& circuit) {
            return "<vorn.Circuit n_qubits=" + std::to_string(circuit.n_qubits()) + ">";
        });
    // Appending a circuit that already nests this deep raises ValueError.
    circuit.attr("max_nesting_depth") = max_nesting_depth;

    // Records that make a circuit dynamic, and noise records.
    circuit
        .def(
            "reset",
            [](Circuit& c, const LaterBuilderQubits& qubits) {
                for (const std::size_t q : qubits.items) c.require_in_range(q);
                for (const std::size_t q : qubits.items) c.reset(q);
            },
             "Return a qubit to |0>: measure it where it stands and flip it back when it reads 1. A circuit "
             "with a reset is simulated shot by shot. ``qubit`` may also be a list or any iterable of qubits: one reset "
             "on each, in order.",
             py::arg("qubit"))
        .def(
            "conditioned",
            [](Circuit& self, const Sequence<std::size_t>& clbits, std::uint64_t value,
               const Circuit* operation, std::optional<Sequence<std::size_t>> qubits,
               const std::string& name) {
                const Circuit& op = deref(operation);
                if (qubits) {
                    self.conditioned(clbits.items, value, op, qubits->items, name);
                    return;
                }
                if (op.n_qubits() != self.n_qubits()) {
                    throw std::invalid_argument("vorn: conditioned without qubits expects an operation of " +
                                                std::to_string(self.n_qubits()) + " qubits, got " +
                                                std::to_string(op.n_qubits()));
                }
                // Checked as a whole first, so that a bad record adds none of them.
                Circuit scratch = self;
                for (const DagNode& node : op.dag().nodes)
                    scratch.conditioned(clbits.items, value, node.gate);
                self = std::move(scratch);
            },
            "Apply `operation` (a Circuit) only when the classical bits `clbits` hold `value` (bit i of "
            "value is compared with clbits[i]), as read in the shot so far. With `qubits`, the whole "
            "operation becomes one conditioned record placed on those qubits (like append); without, the "
            "operation has this circuit's width and each of its records becomes a conditioned record of "
            "its own, on its own qubits. Measurements inside write this circuit's classical bits. A "
            "circuit with a conditioned operation is simulated shot by shot.",
            py::arg("clbits"), py::arg("value"), py::arg("operation"), py::arg("qubits") = py::none(),
            py::arg("name") = "")
        .def_property(
            "measurements_collapse", &Circuit::measurements_collapse, &Circuit::set_measurements_collapse,
            "True when the circuit means its measurements where they stand (as OpenQASM does): method 'auto' "
            "then simulates it shot by shot whenever a measured qubit is used again. Circuits read with "
            "from_qasm(text, dialect='standard') have it set; built circuits start without it, so that a "
            "measurement reads the final state.")
        .def(
            "noise",
            [](Circuit& self, const Channel& channel, const py::object& qubits) {
                self.noise(channel, qubits_from(qubits));
            },
            "Place a noise channel on qubits (an index, or a list as long as the channel's width) as an "
            "operation of its own. A circuit with noise is simulated shot by shot.",
            py::arg("channel"), py::arg("qubits"))
        .def(
            "readout_error",
            [](Circuit& c, const ReadoutError& error, const QubitIndex& qubit, std::size_t clbit) {
                c.readout_error(error, qubit.value, clbit);
            },
             "Flip classical bit `clbit`, written by a measurement of `qubit`, with the error's probability "
             "for "
             "the value it holds.",
             py::arg("error"), py::arg("qubit"), py::arg("clbit"));

    // A circuit reads as a sequence of its top-level records, each handed out as an Instruction: a
    // read-only copy that stays valid whatever later happens to the circuit.
    circuit.def(
        "__len__", [](const Circuit& c) { return c.dag().nodes.size(); },
        "The number of top-level records (a block counts as one).");
    // Without this an empty circuit would read as false through __len__; a circuit is an object
    // first, and stays true as it always was.
    circuit.def("__bool__", [](const Circuit&) { return true; });
    circuit.def(
        "__getitem__",
        [](const Circuit& c, py::ssize_t index) {
            const auto size = static_cast<py::ssize_t>(c.dag().nodes.size());
            if (index < 0) index += size;
            if (index < 0 || index >= size) throw py::index_error("circuit index out of range");
            return c.dag().nodes[static_cast<std::size_t>(index)].gate;
        },
        "The record at this position, counting from the end for a negative index.", py::arg("index"));
    circuit.def(
        "__iter__",
        [](const Circuit& c) {
            return py::make_iterator<py::return_value_policy::move>(RecordIterator{&c, 0},
                                                                    RecordIterator{&c, c.dag().nodes.size()});
        },
        py::keep_alive<0, 1>());

    // Copies are whole native copies: a circuit's block sub-circuits never change once made, so a
    // copy may share them and still be as deep as a deep copy needs to be. A payload may come from
    // anywhere, so it loads only into a circuit that the builders could have made.
    circuit.def(py::pickle([](const Circuit& c) { return py::bytes(circuit_to_bytes(c)); },
                           [](const py::object& payload) {
                               return circuit_from_bytes(bytes_view(payload, "Circuit"), BytesCheck::built);
                           }));
    circuit.def("__copy__", [](const Circuit& c) { return Circuit(c); });
    circuit.def(
        "__deepcopy__", [](const Circuit& c, const py::dict&) { return Circuit(c); }, py::arg("memo"));
    define_circuit_algebra(circuit);
}

}  // namespace vorn::python
