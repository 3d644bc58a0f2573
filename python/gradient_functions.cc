/*
 * Computes exact derivatives of expectation values with respect to a circuit's parameters, and
 * prepares circuits so Python can apply shift rules itself. Both _gradient and vjp go through
 * derivatives. That function checks the method and precision and fills in every parameter value
 * while holding the interpreter lock. It then releases the lock and compiles the circuit once,
 * running either the adjoint pass or the shift gradient. vjp folds its cotangent-weighted
 * observables into one Hamiltonian. _with_shift_parameters returns a flattened circuit with one
 * added parameter per symbolic angle.
 */
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "bindings.h"
#include "circuit/gate_catalog.h"
#include "methods.h"
#include "observable_arguments.h"
#include "parameter_values.h"
#include "signal_watch.h"
#include "vorn/parameterized.h"

namespace py = pybind11;

// vorn.gradient and vorn.vjp: derivatives of expectation values by the circuit's parameters. The
// estimates from shots or under a noise model are made in Python (vorn/gradients.py) from circuits
// this file prepares.
namespace vorn::python {
namespace {

// The circuit with every block expanded and every angle that is an expression given a parameter of
// its own added to it (`shifts`, one per such angle, in circuit order), and per shift the angle's
// rule and its expression's (parameter index, coefficient) terms: shifting one angle alone is then
// binding its shift parameter.
py::tuple with_shift_parameters(const Circuit& circuit) {
    Circuit flat = circuit;
    // The block check runs again after every decompose, so the loop ends only when no block record
    // is left, including blocks that were nested inside blocks.
    for (bool blocks = true; blocks;) {
        blocks = false;
        for (const DagNode& node : flat.dag().nodes) blocks = blocks || node.gate.kind == GateKind::block;
        if (blocks) flat = flat.decompose();
    }
    // Term indices are positions in the original circuit's parameter list, which is the order the
    // gradient reports.
    const std::vector<Parameter>& parameters = circuit.parameters();
    // The output copies the width, name, classical bit count and collapse flag from flat, then
    // receives the records one at a time.
    Circuit out(flat.n_qubits(), flat.name());
    out.declare_clbits(flat.n_clbits());
    out.set_measurements_collapse(flat.measurements_collapse());
    py::list shifts;
    for (const DagNode& node : flat.dag().nodes) {
        Gate gate = node.gate;
        // Shift parameters are added only to top-level angles, so a conditioned sub-circuit that
        // holds parameters is refused rather than left unshifted.
        if (gate.sub && !gate.sub->parameters().empty())
            throw std::invalid_argument("gradient: parameters inside a conditioned operation cannot be shifted");
        for (std::size_t a = 0; a < gate.angle_exprs.size(); ++a) {
            AngleExpr& expr = gate.angle_exprs[a];
            // A constant angle has no derivative and gets no shift parameter, so shifts counts
            // only the symbolic angles.
            if (expr.is_constant()) continue;
            py::list terms;
            for (const AngleTerm& term : expr.terms) {
                std::size_t k = 0;
                while (!(parameters[k] == term.parameter)) ++k;
                terms.append(py::make_tuple(k, term.coefficient));
            }
            // Shift names are δ followed by the number of shifts made so far: δ0, δ1 and so on, in
            // circuit order.
            const Parameter shift("\u03b4" + std::to_string(py::len(shifts)));
            // The rule depends on the gate kind and the angle's position. Per the docstring, the
            // rotation angle of crx is four_term.
            const bool four = internal::shift_rule(*internal::gate_info(gate.kind), a) == internal::ShiftRule::four_term;
            // expr refers into this local copy of the gate, so the added shift term is carried
            // into out by the add below.
            expr = expr + AngleExpr(shift);
            shifts.append(py::make_tuple(shift, four ? "four_term" : "two_term", terms));
        }
        out.add(std::move(gate));
    }
    return py::make_tuple(out, shifts);
}

// Copies the values into a new one-dimensional float64 array of the same length.
py::array_t<double> as_array(const std::vector<double>& values) {
    py::array_t<double> out(values.size());
    std::copy(values.begin(), values.end(), out.mutable_data());
    return out;
}

// The adjoint pass holds double-precision states only; the shift rule runs at either precision.
std::string single_adjoint_message(const std::string& caller) {
    return caller + ": the adjoint pass runs in double precision; use precision='double' (the default)" +
           (caller == "gradient" ? " or method='parameter_shift'" : "") + " for it";
}

std::vector<double> derivatives(const Circuit& circuit, const Hamiltonian& h, const py::object& values,
                                const std::string& method, const std::string& precision, const std::string& caller) {
    // Precision is parsed before the method check, so an unknown precision string is reported
    // first.
    const RunOptions options = with_precision(RunOptions{}, precision);
    if (method != "adjoint" && method != "parameter_shift")
        throw std::invalid_argument("gradient: method must be 'adjoint' or 'parameter_shift'");
    // The message depends on the caller. For vjp with precision='single', it leaves out the
    // parameter_shift hint, because vjp always uses the adjoint pass.
    if (method == "adjoint" && options.precision != Precision::Double)
        throw std::invalid_argument(single_adjoint_message(caller));
    const Circuit copy = circuit;
    // full_values reads Python objects, so it must run before the lock is released below.
    const std::vector<double> v = full_values(copy, values);
    // From here to the return, only C++ values are used: the copy, v, options and h.
    py::gil_scoped_release unlocked;
    // check lives until the function returns, which covers both compilation and the gradient run.
    const internal::InterruptCheck check{SignalWatch{}};
    const CompiledCircuit compiled(copy, options);
    return method == "adjoint" ? compiled.gradient(h, v) : compiled.shift_gradient(h, v);
}

}  // namespace

void bind_gradient_functions(py::module_& m) {
    // vorn.gradient (vorn/gradients.py) calls this one for the exact gradients.
    m.def(
        "_gradient",
        [](const Circuit& circuit, const py::object& observable, const py::object& values, const std::string& method,
           const std::string& precision) {
            return as_array(derivatives(circuit, one_observable(observable), values, method, precision, "gradient"));
        },
        py::arg("circuit"), py::arg("observable"), py::arg("values"), py::arg("method") = "adjoint",
        py::arg("precision") = "double",
        "gradient(circuit, observable, values, method='adjoint', precision='double') -> numpy.ndarray\n\n"
        "d<observable>/d(parameter) for every parameter of the circuit, in circuit.parameters order, at "
        "`values` (a dict by Parameter or name, or a sequence in that order). `observable` is a Pauli string "
        "or a Hamiltonian. method='adjoint' takes one forward and one backward pass holding two states; "
        "method='parameter_shift' shifts each angle on its own: the two-term rule, or the four-term rule for "
        "the rotation angle of a controlled rotation (crx, cry, crz, theta of cu and cu4). Shared parameters "
        "and affine expressions add up by the chain rule. precision='single' runs each shifted circuit's state "
        "in single precision (expectation values summed in double); the adjoint pass holds double states and "
        "refuses it. vorn.gradient adds shots= and noise= to this.");
    m.def(
        "vjp",
        [](const Circuit& circuit, const py::object& observables, const py::object& values, const py::object& cotangent,
           const std::string& precision) {
            const std::vector<Hamiltonian> list = observable_list(observables);
            // forcecast turns, for example, a list of ints into a contiguous float64 array. ensure
            // yields an empty object when the conversion fails, and the next check catches that.
            const auto weights = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(cotangent);
            // For example, two observables need a one-dimensional cotangent of length 2.
            if (!weights || weights.ndim() != 1 || static_cast<std::size_t>(weights.size()) != list.size())
                throw std::invalid_argument("vjp: the cotangent holds one number per observable");
            // The gradient is linear in the observable: one adjoint pass of sum_o w_o H_o.
            Hamiltonian combined;
            // Each term is scaled by its observable's weight. Observables [[(1,"ZZ")],[(0.5,"X")]]
            // with cotangent [2,3] give [(2,"ZZ"),(1.5,"X")].
            for (std::size_t o = 0; o < list.size(); ++o)
                for (const auto& [coefficient, pauli] : list[o]) combined.emplace_back(weights.data()[o] * coefficient, pauli);
            return as_array(derivatives(circuit, combined, values, "adjoint", precision, "vjp"));
        },
        py::arg("circuit"), py::arg("observables"), py::arg("values"), py::arg("cotangent"),
        py::arg("precision") = "double",
        "vjp(circuit, observables, values, cotangent, precision='double') -> numpy.ndarray\n\n"
        "The vector-Jacobian product sum_o cotangent[o] * d<observables[o]>/d(parameters), by one adjoint "
        "pass: what an autodiff framework asks of an expectation-value layer. The pass holds double-precision "
        "states: precision='single' is refused with ValueError (any other value than 'double' or 'single' "
        "with the message of simulate).");
    m.def("_with_shift_parameters", &with_shift_parameters, py::arg("circuit"),
          "The circuit prepared for parameter shifts from Python (see vorn.gradient): (circuit, [(shift "
          "parameter, 'two_term' or 'four_term', [(parameter index, coefficient), ...]), ...]).");
}

}  // namespace vorn::python
