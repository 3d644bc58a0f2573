// libFuzzer target for both OpenQASM readers: every input is read by the library's own dialect and
// by the standard one. Bad text may only end in the reader's own exceptions (std::runtime_error
// "qasm: ...", the std::invalid_argument / std::out_of_range of an unreadable number, and the
// circuit builder's refusals); anything else, a sanitizer report, or a crash is a finding. A circuit
// that was read must also write out and read back, in the same dialect, with the same structure.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "vorn/qasm.h"

namespace {

bool same_structure(const vorn::Circuit& a, const vorn::Circuit& b) {
    if (a.n_qubits() != b.n_qubits() || a.n_clbits() != b.n_clbits()) return false;
    const auto& na = a.dag().nodes;
    const auto& nb = b.dag().nodes;
    if (na.size() != nb.size()) return false;
    for (std::size_t i = 0; i < na.size(); ++i) {
        const vorn::Gate& ga = na[i].gate;
        const vorn::Gate& gb = nb[i].gate;
        if (ga.kind != gb.kind || ga.qubits != gb.qubits || ga.clbit != gb.clbit) return false;
        if (ga.params.size() != gb.params.size() || !ga.sub != !gb.sub) return false;
        if (ga.sub && !same_structure(*ga.sub, *gb.sub)) return false;
    }
    return true;
}

// Angles such as 1/0 are written as "inf" or "nan", which no angle expression can name.
bool non_finite_angle(const std::runtime_error& error) {
    const std::string what = error.what();
    const std::string prefix = "qasm: unknown identifier in angle: ";
    return what == prefix + "inf" || what == prefix + "nan";
}

// The standard dialect: every error is a "qasm: line N: ..." runtime error, angles are finite, and
// its text reads back into the same kinds on the same qubits.
void check_standard(const std::string& source) {
    vorn::Circuit circuit(0);
    try {
        circuit = vorn::from_qasm(source, vorn::QasmDialect::Standard);
    } catch (const std::runtime_error& error) {
        if (std::string(error.what()).rfind("qasm: line ", 0) != 0) std::abort();
        return;
    }
    const std::string text = vorn::to_qasm(circuit, vorn::QasmDialect::Standard);
    if (!same_structure(circuit, vorn::from_qasm(text, vorn::QasmDialect::Standard))) std::abort();
    (void)vorn::to_qasm(circuit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string source(reinterpret_cast<const char*>(data), size);
    check_standard(source);
    vorn::Circuit circuit(0);
    try {
        circuit = vorn::from_qasm(source);
    } catch (const std::runtime_error&) {
        return 0;
    } catch (const std::invalid_argument&) {
        return 0;
    } catch (const std::out_of_range&) {
        return 0;
    }
    const std::string text = vorn::to_qasm(circuit);
    try {
        if (!same_structure(circuit, vorn::from_qasm(text))) std::abort();
    } catch (const std::runtime_error& error) {
        if (!non_finite_angle(error)) std::abort();
    }
    return 0;
}
