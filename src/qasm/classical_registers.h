#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "vorn/circuit.h"

namespace vorn::internal {

// How the writers declare the flat classical register. An OpenQASM 2 condition compares a whole
// register with a value, so a circuit whose conditions read a part of the register has it split
// into consecutive registers c0, c1, ... cut where the conditions' bit ranges begin and end; a
// circuit without such conditions keeps the one register c. A condition whose bits are not
// consecutive and ascending, or whose range crosses another's, cannot be written and is refused
// with std::invalid_argument.
class ClassicalRegisters {
public:
    // `n_clbits`: the bits the text must declare (at least the circuit's own count).
    ClassicalRegisters(const Circuit& circuit, std::size_t n_clbits);

    // The creg lines; nothing for a register of no bits.
    std::string declarations() const;
    // The text of one bit, "c[3]" or "c1[0]".
    std::string bit(std::size_t index) const;
    // "if(c==5) " for the condition of a conditioned record.
    std::string condition(const Gate& gate) const;

private:
    std::size_t register_of(std::size_t index) const;

    std::size_t n_clbits_;
    std::vector<std::size_t> starts_;  // first bit of each register, ascending, starts_[0] == 0
};

// Every line of `text` with `prefix` in front; barrier lines, which the language does not let a
// condition govern, are left out (a barrier changes nothing in a simulation).
std::string prefix_lines(const std::string& text, const std::string& prefix);

// The classical bits a circuit's text must declare: its own count, raised by measurements inside
// blocks (written in place) and by conditions.
std::size_t clbits_written(const Circuit& circuit);

}  // namespace vorn::internal
