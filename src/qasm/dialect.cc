/*
 * Chooses between the two OpenQASM dialects: the one-argument to_qasm and from_qasm use the
 * library's own dialect, and each call switches on the enum to reach that dialect's writer or
 * reader.
 */
#include <stdexcept>
#include <string>

#include "circuit/bound.h"
#include "qasm/dialects.h"
#include "vorn/qasm.h"

namespace vorn {
namespace {

[[noreturn]] void unknown_dialect() { throw std::invalid_argument("qasm: unknown dialect"); }

}  // namespace

std::string to_qasm(const Circuit& circuit) { return to_qasm(circuit, QasmDialect::Vorn); }

Circuit from_qasm(const std::string& source) { return from_qasm(source, QasmDialect::Vorn); }

std::string to_qasm(const Circuit& circuit, QasmDialect dialect) {
    // An empty poll, so the writer checks nothing between records.
    return internal::write_qasm(circuit, dialect, {});
}

// Writing refuses unbound circuits before either dialect runs; reading has no such check.
std::string internal::write_qasm(const Circuit& circuit, QasmDialect dialect, const Poll& poll) {
    require_bound(circuit);  // OpenQASM 2 has no free parameters
    switch (dialect) {
        case QasmDialect::Vorn:
            return write_vorn_qasm(circuit, poll);
        case QasmDialect::Standard:
            return write_standard_qasm(circuit, poll);
    }
    unknown_dialect();  // a value outside the enumeration, which only a cast makes
}

Circuit from_qasm(const std::string& source, QasmDialect dialect) {
    switch (dialect) {
        case QasmDialect::Vorn:
            return internal::read_vorn_qasm(source);
        case QasmDialect::Standard:
            return internal::read_standard_qasm(source);
    }
    unknown_dialect();
}

}  // namespace vorn
