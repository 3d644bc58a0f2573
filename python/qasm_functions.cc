#include <pybind11/pybind11.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "arguments.h"
#include "bindings.h"
#include "qasm/dialects.h"
#include "unlocked_run.h"
#include "vorn/qasm.h"

namespace py = pybind11;

namespace vorn::python {
namespace {

QasmDialect qasm_dialect(const std::string& text) {
    if (text == "vorn") return QasmDialect::Vorn;
    if (text == "standard") return QasmDialect::Standard;
    throw std::invalid_argument("qasm: unknown dialect '" + text + "' (expected 'vorn' or 'standard')");
}

// The text of from_qasm, taken whether or not it is UTF-8: a str that UTF-8 cannot encode (a lone
// surrogate, as surrogateescape leaves for undecodable bytes) or bytes that are not UTF-8 reach the
// call, which refuses them as the reader refuses any other text, rather than failing argument
// conversion or, further on, the decoding of a message quoting them.
struct QasmText {
    std::string bytes;
    std::string problem;  // why the text is not UTF-8; empty when it is
};

std::string not_utf8_message(const char* what, std::size_t line, std::size_t column, const char* unit) {
    return std::string("qasm: the text is not UTF-8: ") + what + " at line " + std::to_string(line) + ", " +
           unit + " " + std::to_string(column);
}

// The first lone surrogate of a str, by line and character (both from 1).
std::string surrogate_problem(py::handle text) {
    const Py_ssize_t length = PyUnicode_GetLength(text.ptr());
    const int kind = PyUnicode_KIND(text.ptr());
    const void* data = PyUnicode_DATA(text.ptr());
    std::size_t line = 1;
    std::size_t column = 1;
    for (Py_ssize_t i = 0; i < length; ++i) {
        const Py_UCS4 c = PyUnicode_READ(kind, data, i);
        if (c >= 0xD800 && c <= 0xDFFF)
            return not_utf8_message("a lone surrogate", line, column, "character");
        column = c == '\n' ? 1 : column + 1;
        line += c == '\n' ? 1 : 0;
    }
    return "qasm: the text is not UTF-8";  // not reached: only a surrogate makes UTF-8 fail
}

// The length of the well-formed UTF-8 sequence at the start of `rest`, or 0 when there is none
// (a stray continuation byte, a truncated sequence, an overlong form, a surrogate, or a code point
// past U+10FFFF).
std::size_t utf8_sequence(std::string_view rest) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(rest[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t size = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (rest.size() < size || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < size; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return size;
}

// Why bytes are not UTF-8 (the first bad byte, by line and byte, both from 1), or nothing.
std::string utf8_problem(std::string_view text) {
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t size = utf8_sequence(text.substr(i));
        if (size == 0) return not_utf8_message("an invalid byte", line, i - line_start + 1, "byte");
        if (text[i] == '\n') {
            ++line;
            line_start = i + 1;
        }
        i += size;
    }
    return {};
}

}  // namespace
}  // namespace vorn::python

namespace pybind11::detail {

// Shown as str in the signature, as the plain string argument was.
template <>
struct type_caster<vorn::python::QasmText> {
    PYBIND11_TYPE_CASTER(vorn::python::QasmText, const_name(PYBIND11_STRING_NAME));

    bool load(handle src, bool convert) {
        if (PyUnicode_Check(src.ptr())) {
            Py_ssize_t size = 0;
            if (const char* data = PyUnicode_AsUTF8AndSize(src.ptr(), &size)) {
                value.bytes.assign(data, static_cast<std::size_t>(size));
            } else {
                PyErr_Clear();
                value.problem = vorn::python::surrogate_problem(src);
            }
            return true;
        }
        // bytes and bytearray, passed unchanged as before, then checked.
        make_caster<std::string> bytes;
        if (!bytes.load(src, convert)) return false;
        value.bytes = cast_op<std::string&&>(std::move(bytes));
        value.problem = vorn::python::utf8_problem(value.bytes);
        return true;
    }
};

}  // namespace pybind11::detail

namespace vorn::python {

void bind_qasm_functions(py::module_& m) {
    // dialect="vorn" (the default) is the library's own text; "standard" reads and writes
    // OpenQASM 2.0 as the language defines it (see vorn/qasm.h).
    m.def(
        "from_qasm",
        [](const QasmText& source, const std::string& dialect) {
            const QasmDialect chosen = qasm_dialect(dialect);
            if (!source.problem.empty()) throw std::runtime_error(source.problem);
            return vorn::from_qasm(source.bytes, chosen);
        },
        "Parse a subset of OpenQASM 2.0 into a Circuit.", py::arg("source"), py::arg("dialect") = "vorn");
    m.def(
        "to_qasm",
        [](const Circuit* circuit, const std::string& dialect) {
            // Written from a copy without the interpreter lock; Ctrl-C stops it between records.
            const QasmDialect chosen = qasm_dialect(dialect);
            return run_unlocked(deref(circuit), [chosen](const Circuit& copy) {
                return internal::write_qasm(copy, chosen, [] { internal::poll_interrupt(); });
            });
        },
        "Serialize a Circuit to OpenQASM 2.0.", py::arg("circuit"), py::arg("dialect") = "vorn");
}

}  // namespace vorn::python
