// libFuzzer target for the byte form of circuits (what pickling reads). Each input is read as it
// is, and again with its checksum made to match, so that mutations reach everything past the
// header. Bad bytes may only end in std::invalid_argument; anything else, a sanitizer report or a
// crash is a finding. What loads must write back to bytes that load into the same structure and
// write back to the very same bytes. What loads under BytesCheck::built must load as stored too,
// into the same structure, and be a circuit every part reads as a built one: its conditions and
// channels read back, decompose expands it, both OpenQASM writers write it (but for what the
// language cannot say: noise, and conditions on bits no whole register holds).
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "vorn/circuit.h"
#include "vorn/noise.h"
#include "vorn/qasm.h"

namespace {

constexpr std::size_t header_size = 8 + 4 + 4 + 8;  // magic, version, kinds known, checksum

std::uint64_t checksum(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3u;
    }
    return hash;
}

std::string resealed(std::string bytes) {
    if (bytes.size() < header_size) return bytes;
    const std::uint64_t sum = checksum(std::string_view(bytes).substr(header_size));
    for (int i = 0; i < 8; ++i) bytes[16 + i] = static_cast<char>(sum >> (8 * i));
    return bytes;
}

// Everything a circuit holds, angles to the bit; shared sub-circuits are compared once per pair.
class SameStructure {
public:
    bool operator()(const vorn::Circuit& a, const vorn::Circuit& b) {
        const auto key = std::make_pair(&a, &b);
        const auto found = seen_.find(key);
        if (found != seen_.end()) return found->second;
        const bool same = compare(a, b);
        seen_[key] = same;
        return same;
    }

private:
    bool compare(const vorn::Circuit& a, const vorn::Circuit& b) {
        if (a.n_qubits() != b.n_qubits() || a.n_clbits() != b.n_clbits() || a.name() != b.name() ||
            a.measurements_collapse() != b.measurements_collapse())
            return false;
        const auto& na = a.dag().nodes;
        const auto& nb = b.dag().nodes;
        if (na.size() != nb.size()) return false;
        for (std::size_t i = 0; i < na.size(); ++i) {
            const vorn::Gate& ga = na[i].gate;
            const vorn::Gate& gb = nb[i].gate;
            if (ga.kind != gb.kind || ga.qubits != gb.qubits || ga.label != gb.label ||
                ga.clbit != gb.clbit || ga.params.size() != gb.params.size() || !ga.sub != !gb.sub ||
                ga.angle_exprs.size() != gb.angle_exprs.size())
                return false;
            for (std::size_t k = 0; k < ga.params.size(); ++k) {
                if (std::bit_cast<std::uint64_t>(ga.params[k]) != std::bit_cast<std::uint64_t>(gb.params[k]))
                    return false;
            }
            if (ga.sub && !(*this)(*ga.sub, *gb.sub)) return false;
        }
        return true;
    }

    std::map<std::pair<const vorn::Circuit*, const vorn::Circuit*>, bool> seen_;
};

bool loads(std::string_view bytes, vorn::BytesCheck check, vorn::Circuit& out) {
    try {
        out = vorn::circuit_from_bytes(bytes, check);
        return true;
    } catch (const std::invalid_argument&) {
        return false;
    }
}

// The writers refuse only what the language cannot say: noise records, and conditions on bits
// that no whole register holds.
void write_text(const vorn::Circuit& circuit, vorn::QasmDialect dialect) {
    try {
        (void)vorn::to_qasm(circuit, dialect);
    } catch (const std::invalid_argument& error) {
        const std::string what = error.what();
        if (what.find("has no OpenQASM statement") == std::string::npos &&
            what.find("cannot be written: OpenQASM 2 conditions read one whole register") ==
                std::string::npos &&
            what.find("is unbound; give it a value with assign first") == std::string::npos)
            std::abort();
    }
}

// What every part of the library may take for granted of a built circuit, level by level.
void check_built(const vorn::Circuit& circuit, std::map<const vorn::Circuit*, bool>& done) {
    if (!done.emplace(&circuit, true).second) return;
    for (const vorn::DagNode& node : circuit.dag().nodes) {
        const vorn::Gate& gate = node.gate;
        if (gate.kind == vorn::GateKind::noise) (void)vorn::channel_of(gate);
        if (gate.kind == vorn::GateKind::readout_error) (void)vorn::readout_error_of(gate);
        if (gate.kind == vorn::GateKind::conditioned && vorn::condition_of(gate).bits.empty()) std::abort();
        if (gate.sub) check_built(*gate.sub, done);
    }
}

void check(std::string_view bytes) {
    vorn::Circuit stored(0);
    const bool stored_loads = loads(bytes, vorn::BytesCheck::stored, stored);
    vorn::Circuit built(0);
    const bool built_loads = loads(bytes, vorn::BytesCheck::built, built);
    if (built_loads && !stored_loads) std::abort();
    if (!stored_loads) return;

    const std::string written = vorn::circuit_to_bytes(stored);
    vorn::Circuit again(0);
    if (!loads(written, vorn::BytesCheck::stored, again)) std::abort();
    if (!SameStructure()(stored, again) || vorn::circuit_to_bytes(again) != written) std::abort();
    if (!built_loads) return;

    if (!SameStructure()(built, stored)) std::abort();
    if (!loads(vorn::circuit_to_bytes(built), vorn::BytesCheck::built, again)) std::abort();
    std::map<const vorn::Circuit*, bool> done;
    check_built(built, done);
    (void)built.decompose();
    write_text(built, vorn::QasmDialect::Vorn);
    write_text(built, vorn::QasmDialect::Standard);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    check(input);
    const std::string sealed = resealed(input);
    if (sealed != input) check(sealed);
    return 0;
}
