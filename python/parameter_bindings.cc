/*
 * Registers the Python classes Parameter, ParameterVector and AngleExpr and adds their methods,
 * plus the parameter members of Circuit. Each declare_* call only creates a class object; the
 * matching define_* call later adds methods to that object, and define_angle_arithmetic takes both
 * the Parameter and the AngleExpr class. Right-hand operands of + and - convert through
 * AngleArgument, so numbers, Parameters and AngleExprs mix freely. Multiplication and division
 * accept only a double. Pickling keeps each Parameter's name and id, so an unpickled copy stays
 * the same symbol.
 */
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "angle_argument.h"
#include "bindings.h"
#include "parameter_values.h"

namespace py = pybind11;

// Parameter, ParameterVector and AngleExpr: the symbols of a parameterised circuit and the affine
// expressions of them that a gate builder takes as an angle. Arithmetic between them and numbers
// gives an AngleExpr; anything that is not affine (a product of two parameters, a function of one)
// is not an expression and raises TypeError, as Python does for an unsupported operand.
namespace vorn::python {
namespace {

// Shared operator set for a class whose instances bind as const AngleExpr&. Because * and / take
// only a double, expr * theta matches no overload; with py::is_operator, pybind11 then returns
// NotImplemented, and Python raises TypeError once the other operand also declines.
template <typename Class>
void define_arithmetic(Class& cls) {
    // The reflected forms keep the right operand first, so 2 - expr is constant 2 minus expr, not
    // expr minus 2.
    cls.def("__add__", [](const AngleExpr& a, const AngleArgument& b) { return a + b.value; }, py::is_operator())
        .def("__radd__", [](const AngleExpr& a, const AngleArgument& b) { return b.value + a; }, py::is_operator())
        .def("__sub__", [](const AngleExpr& a, const AngleArgument& b) { return a - b.value; }, py::is_operator())
        .def("__rsub__", [](const AngleExpr& a, const AngleArgument& b) { return b.value - a; }, py::is_operator())
        .def("__mul__", [](const AngleExpr& a, double factor) { return a * factor; }, py::is_operator())
        .def("__rmul__", [](const AngleExpr& a, double factor) { return factor * a; }, py::is_operator())
        .def("__truediv__", [](const AngleExpr& a, double divisor) { return a / divisor; }, py::is_operator())
        .def("__neg__", [](const AngleExpr& a) { return -a; })
        .def("__pos__", [](const AngleExpr& a) { return a; });
}

}  // namespace

// Only creates the class with its docstring; define_parameter and define_angle_arithmetic add its
// methods to the returned object.
ParameterClass declare_parameter(py::module_& m) {
    return ParameterClass(m, "Parameter",
                          "A named symbol for a gate angle. Two parameters are the same symbol only if one is "
                          "a copy of the other: making Parameter('theta') twice gives two symbols, which "
                          "cannot meet in one circuit.");
}

ParameterVectorClass declare_parameter_vector(py::module_& m) {
    return ParameterVectorClass(m, "ParameterVector",
                                "ParameterVector(name, length): parameters named name[0], name[1], ...");
}

AngleExprClass declare_angle_expr(py::module_& m) {
    return AngleExprClass(m, "AngleExpr",
                          "An affine expression of parameters, constant + sum of coefficient * parameter, kept "
                          "as written until the circuit is bound.");
}

// pybind11 tries __eq__ overloads in order: a Parameter on the right meets the first one, and
// anything else falls to the second and compares unequal instead of raising. The hash comes from
// the id alone, shifted right one bit and cast to a signed 64-bit value.
void define_parameter(ParameterClass& parameter) {
    parameter.def(py::init<std::string>(), py::arg("name"))
        .def_property_readonly("name", [](const Parameter& p) { return p.name; })
        .def("__repr__", [](const Parameter& p) { return "Parameter(" + std::string(py::repr(py::str(p.name))) + ")"; })
        .def("__str__", [](const Parameter& p) { return p.name; })
        .def("__eq__", [](const Parameter& a, const Parameter& b) { return a == b; }, py::is_operator())
        .def("__eq__", [](const Parameter&, const py::object&) { return false; }, py::is_operator())
        .def("__hash__", [](const Parameter& p) { return static_cast<std::int64_t>(p.id >> 1); })
        .def(py::pickle([](const Parameter& p) { return py::make_tuple(p.name, p.id); },
                        [](const py::tuple& t) {
                            // Rebuilds through the two-argument constructor with the saved id, so
                            // the restored Parameter keeps the original's id and hash, not a fresh
                            // symbol.
                            return Parameter(t[0].cast<std::string>(), t[1].cast<std::uint64_t>());
                        }));
}

// Each result is an AngleExpr, never a Parameter: theta + 1 is computed as AngleExpr(theta) + 1,
// and +theta also gives an AngleExpr.
void define_angle_arithmetic(ParameterClass& parameter, AngleExprClass& expr) {
    // A Parameter takes part in arithmetic as the expression 1 * parameter.
    parameter.def("__add__", [](const Parameter& a, const AngleArgument& b) { return AngleExpr(a) + b.value; }, py::is_operator())
        .def("__radd__", [](const Parameter& a, const AngleArgument& b) { return b.value + AngleExpr(a); }, py::is_operator())
        .def("__sub__", [](const Parameter& a, const AngleArgument& b) { return AngleExpr(a) - b.value; }, py::is_operator())
        .def("__rsub__", [](const Parameter& a, const AngleArgument& b) { return b.value - AngleExpr(a); }, py::is_operator())
        .def("__mul__", [](const Parameter& a, double factor) { return AngleExpr(a) * factor; }, py::is_operator())
        .def("__rmul__", [](const Parameter& a, double factor) { return factor * AngleExpr(a); }, py::is_operator())
        .def("__truediv__", [](const Parameter& a, double divisor) { return AngleExpr(a) / divisor; }, py::is_operator())
        .def("__neg__", [](const Parameter& a) { return -AngleExpr(a); })
        .def("__pos__", [](const Parameter& a) { return AngleExpr(a); });
    // AngleExpr gets the same operators, with itself as the left operand.
    define_arithmetic(expr);
}

void define_parameter_vector(ParameterVectorClass& vector) {
    vector.def(py::init<std::string, std::size_t>(), py::arg("name"), py::arg("length"))
        .def_property_readonly("name", [](const ParameterVector& v) { return v.name; })
        .def_property_readonly("params", [](const ParameterVector& v) { return v.elements; },
                               "The parameters, in order.")
        .def("__len__", &ParameterVector::size)
        .def("__getitem__",
             [](const ParameterVector& v, std::ptrdiff_t i) {
                 // Python-style indexing: with length 3, index -1 becomes 2, while -4 becomes -1
                 // and raises IndexError.
                 const auto n = static_cast<std::ptrdiff_t>(v.size());
                 if (i < 0) i += n;
                 if (i < 0 || i >= n) throw py::index_error("ParameterVector index out of range");
                 return v.elements[static_cast<std::size_t>(i)];
             })
        .def("__getitem__",
             [](const ParameterVector& v, const py::slice& slice) {
                 // slice.compute applies Python's slice rules; false means a Python error is
                 // already set, which is rethrown. With length 5, [::2] gives start 0, step 2,
                 // length 3, that is, elements 0, 2 and 4.
                 std::size_t start = 0, stop = 0, step = 0, length = 0;
                 if (!slice.compute(v.size(), &start, &stop, &step, &length)) throw py::error_already_set();
                 std::vector<Parameter> items;
                 // A negative step is held wrapped in size_t, and unsigned wraparound keeps start
                 // + k * step correct: for [::-1] of length 3, start is 2 and k = 1 gives index 1.
                 for (std::size_t k = 0; k < length; ++k) items.push_back(v.elements[start + k * step]);
                 return items;
             })
        .def("__iter__", [](const ParameterVector& v) { return py::iter(py::cast(v.elements)); })
        .def("__repr__", [](const ParameterVector& v) {
            // Quotes the name with Python's repr, e.g. ParameterVector('w', 4).
            return "ParameterVector(" + std::string(py::repr(py::str(v.name))) + ", " + std::to_string(v.size()) + ")";
        });
}

// With no argument the value is 0.0, giving the constant expression 0.
void define_angle_expr(AngleExprClass& expr) {
    expr.def(py::init([](const AngleArgument& value) { return value.value; }), py::arg("value") = 0.0,
             "The expression of a number, a Parameter, or a copy of an AngleExpr.")
        .def_property_readonly("constant", [](const AngleExpr& e) { return e.constant; })
        .def_property_readonly(
            "terms",
            [](const AngleExpr& e) {
                // Copies each term into a (Parameter, coefficient) pair so Python receives plain
                // tuples.
                std::vector<std::pair<Parameter, double>> terms;
                for (const AngleTerm& term : e.terms) terms.emplace_back(term.parameter, term.coefficient);
                return terms;
            },
            "(parameter, coefficient) pairs, in the order their parameters first appeared.")
        .def_property_readonly(
            "parameters",
            [](const AngleExpr& e) {
                std::vector<Parameter> parameters;
                for (const AngleTerm& term : e.terms) parameters.push_back(term.parameter);
                return parameters;
            })
        .def("is_constant", &AngleExpr::is_constant)
        .def("__float__",
             [](const AngleExpr& e) {
                 // Only a parameter-free expression converts to float; otherwise the TypeError
                 // quotes the expression's text.
                 if (!e.is_constant()) throw py::type_error("AngleExpr: '" + expression_text(e) + "' has free parameters");
                 return e.constant;
             })
        .def("__repr__", [](const AngleExpr& e) { return "AngleExpr(" + expression_text(e) + ")"; })
        .def("__str__", [](const AngleExpr& e) { return expression_text(e); })
        .def("__eq__", [](const AngleExpr& a, const AngleExpr& b) { return a == b; }, py::is_operator())
        .def("__eq__", [](const AngleExpr&, const py::object&) { return false; }, py::is_operator())
        .def("__hash__", [](const AngleExpr& e) { return py::hash(py::str(expression_text(e))); })
        .def(py::pickle(
            [](const AngleExpr& e) {
                // The pickled state is (constant, [(parameter, coefficient), ...]); each Parameter
                // inside is pickled by its own rule, so it keeps its id.
                py::list terms;
                for (const AngleTerm& term : e.terms) terms.append(py::make_tuple(term.parameter, term.coefficient));
                return py::make_tuple(e.constant, terms);
            },
            [](const py::tuple& t) {
                // Pushes the saved terms back directly in their stored order rather than
                // rebuilding them through arithmetic.
                AngleExpr e(t[0].cast<double>());
                for (const py::handle item : t[1])
                    e.terms.push_back({item.cast<py::tuple>()[0].cast<Parameter>(), item.cast<py::tuple>()[1].cast<double>()});
                return e;
            }));
}

// Adds the parameter members to the already-declared Circuit class.
void define_circuit_parameters(CircuitClass& circuit) {
    circuit
        .def_property_readonly(
            "parameters", [](const Circuit& c) { return c.parameters(); },
            "The free parameters, in the order they first appear: record by record (a block's where the block "
            "stands), each record's angles in order, each expression's terms in order.")
        .def(
            "assign",
            [](const Circuit& c, const py::object& values) {
                // A dict binds only the parameters it names; a sequence must hold exactly one
                // number per parameter.
                return assign_values(c, values);
            },
            py::arg("values"),
            "assign(values) -> Circuit\n\n"
            "A copy with parameters replaced by numbers. `values` is a dict keyed by Parameter or by name "
            "(the parameters not given stay free), or a sequence of numbers in `parameters` order (one per "
            "parameter). Blocks are bound too; the circuit itself is left as it is.");
}

}  // namespace vorn::python
