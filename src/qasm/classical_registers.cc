/*
 * Decides how the writers name classical bits: either as one register c, or split into consecutive
 * registers c0, c1, ... so that every condition compares a whole register. collect walks a circuit
 * and its nested blocks once each, raising the count of bits the text must declare and gathering
 * the conditions. The constructor turns the conditions' range starts and ends into cut points held
 * in starts_, and register_of maps a flat bit onto its register by binary search over them.
 * declarations, bit and condition print creg lines, bit references and if-prefixes from that one
 * layout.
 */
#include "qasm/classical_registers.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "circuit/condition.h"

namespace vorn::internal {
namespace {

std::string unwritable_condition_message(const Condition& condition) {
    std::string bits;
    for (std::size_t i = 0; i < condition.bits.size(); ++i)
        bits += (i == 0 ? "" : ", ") + std::to_string(condition.bits[i]);
    return "qasm: a condition on classical bits " + bits +
           " cannot be written: OpenQASM 2 conditions read one whole register, whose bits are consecutive";
}

void collect(const Circuit& circuit, std::vector<Condition>& conditions, std::size_t& needed,
             std::vector<const Circuit*>& open) {
    // Each circuit once: blocks share sub-circuits, and a chain of blocks that each hold two copies
    // of the previous one would otherwise be walked exponentially often.
    if (std::find(open.begin(), open.end(), &circuit) != open.end()) return;
    open.push_back(&circuit);
    for (const DagNode& node : circuit.dag().nodes) {
        const Gate& gate = node.gate;
        if (gate.kind == GateKind::measure && gate.clbit + 1 > needed) needed = gate.clbit + 1;
        if (gate.kind == GateKind::conditioned && condition_params_sound(gate.params)) {
            const Condition condition = read_condition(gate);
            for (const std::size_t bit : condition.bits) needed = std::max(needed, bit + 1);
            conditions.push_back(condition);
        }
        if ((gate.kind == GateKind::block || gate.kind == GateKind::conditioned) && gate.sub)
            collect(*gate.sub, conditions, needed, open);
    }
}

}  // namespace

std::string prefix_lines(const std::string& text, const std::string& prefix) {
    std::string out;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(begin, end - begin);
        // Empty lines and lines beginning "barrier " are dropped; every kept line ends in a
        // newline, even a last line that had none.
        if (!line.empty() && line.rfind("barrier ", 0) != 0) out += prefix + line + "\n";
        begin = end + 1;
    }
    return out;
}

std::size_t clbits_written(const Circuit& circuit) {
    std::vector<Condition> conditions;
    std::vector<const Circuit*> open;
    std::size_t needed = circuit.n_clbits();
    collect(circuit, conditions, needed, open);
    return needed;
}

ClassicalRegisters::ClassicalRegisters(const Circuit& circuit, std::size_t n_clbits) : n_clbits_(n_clbits) {
    std::vector<Condition> conditions;
    std::vector<const Circuit*> open;
    std::size_t needed = n_clbits;
    collect(circuit, conditions, needed, open);
    std::set<std::size_t> cuts{0};
    for (const Condition& condition : conditions) {
        // Bits must rise one by one from the first: {3,4,5} passes, {3,5} or {4,3} throws.
        for (std::size_t i = 1; i < condition.bits.size(); ++i) {
            if (condition.bits[i] != condition.bits[0] + i)
                throw std::invalid_argument(unwritable_condition_message(condition));
        }
        // With 8 bits and one condition on bits 2..4 the cuts are {0,2,5}, giving c0[2], c1[3],
        // c2[3]; a range ending at the last bit adds no cut beyond it.
        cuts.insert(condition.bits.front());
        if (condition.bits.back() + 1 < n_clbits_) cuts.insert(condition.bits.back() + 1);
    }
    starts_.assign(cuts.begin(), cuts.end());
    // A cut inside a condition's range means two conditions' ranges cross.
    for (const Condition& condition : conditions) {
        const std::size_t r = register_of(condition.bits.front());
        const std::size_t end = r + 1 < starts_.size() ? starts_[r + 1] : n_clbits_;
        // Bits 2..4 and 3..6 give cuts {0,2,3,5,7}; the first condition's register then starts at
        // 2 but ends at 3, not 5, so it throws.
        if (starts_[r] != condition.bits.front() || end != condition.bits.back() + 1)
            throw std::invalid_argument(unwritable_condition_message(condition));
    }
}

// Finds the last start not greater than index: with starts {0,2,5}, index 3 makes upper_bound stop
// at position 2, giving register 1. Since starts_[0] is 0, the result never falls below zero.
std::size_t ClassicalRegisters::register_of(std::size_t index) const {
    return static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), index) -
                                    starts_.begin()) -
           1;
}

std::string ClassicalRegisters::declarations() const {
    if (n_clbits_ == 0) return "";
    if (starts_.size() == 1) return "creg c[" + std::to_string(n_clbits_) + "];\n";
    std::string text;
    for (std::size_t r = 0; r < starts_.size(); ++r) {
        const std::size_t end = r + 1 < starts_.size() ? starts_[r + 1] : n_clbits_;
        text += "creg c";
        text += std::to_string(r);
        text += '[';
        text += std::to_string(end - starts_[r]);
        text += "];\n";
    }
    return text;
}

// Built by appending: GCC 12 warns falsely (-Wrestrict) about "c" + std::to_string(index).
std::string ClassicalRegisters::bit(std::size_t index) const {
    std::string text = "c";
    if (starts_.size() == 1) {
        text += '[';
        text += std::to_string(index);
    } else {
        const std::size_t r = register_of(index);
        text += std::to_string(r);
        text += '[';
        // The offset within its register: bit 3 with starts {0,2,5} prints c1[1].
        text += std::to_string(index - starts_[r]);
    }
    text += ']';
    return text;
}

std::string ClassicalRegisters::condition(const Gate& gate) const {
    const Condition condition = read_condition(gate);
    std::string text = "if(c";
    // The register holding the condition's first bit; the constructor made sure it spans exactly
    // the condition's bits.
    if (starts_.size() != 1) text += std::to_string(register_of(condition.bits.front()));
    text += "==";
    text += std::to_string(condition.value);
    text += ") ";
    return text;
}

}  // namespace vorn::internal
