#include <pybind11/pybind11.h>

#include <stdexcept>
#include <string>

#include "arguments.h"
#include "bindings.h"
#include "vorn/qasm.h"

namespace py = pybind11;

namespace vorn::python {
namespace {

QasmDialect qasm_dialect(const std::string& text) {
    if (text == "vorn") return QasmDialect::Vorn;
    if (text == "standard") return QasmDialect::Standard;
    throw std::invalid_argument("qasm: unknown dialect '" + text + "' (expected 'vorn' or 'standard')");
}

}  // namespace

void bind_qasm_functions(py::module_& m) {
    // dialect="vorn" (the default) is the library's own text; "standard" reads and writes
    // OpenQASM 2.0 as the language defines it (see vorn/qasm.h).
    m.def(
        "from_qasm",
        [](const std::string& source, const std::string& dialect) {
            return vorn::from_qasm(source, qasm_dialect(dialect));
        },
        "Parse a subset of OpenQASM 2.0 into a Circuit.", py::arg("source"), py::arg("dialect") = "vorn");
    m.def(
        "to_qasm",
        [](const Circuit* circuit, const std::string& dialect) {
            return vorn::to_qasm(deref(circuit), qasm_dialect(dialect));
        },
        "Serialize a Circuit to OpenQASM 2.0.", py::arg("circuit"), py::arg("dialect") = "vorn");
}

}  // namespace vorn::python
