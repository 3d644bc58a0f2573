#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/typing.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>

#include "vorn/simulation.h"

// Shots drawn from a simulation into Python objects, shared by the Simulation class and the
// module's counts: the shot count as the caller gives it, the engine of one call, and the tables
// and tallies, drawn without the interpreter lock and stopped by Ctrl-C.
namespace vorn::python {

// The shot count as given: any integer (int, numpy integer, anything with __index__; bool is not a
// count), checked in the call so that zero or a negative count gets its own message.
std::size_t shot_count(const pybind11::object& shots);

// The engine of one call: a fresh one from the seed, or a copy of the thread's default sampling
// engine that is written back only when the call completes, so an interrupted call leaves the
// default sequence where it was.
class CallEngine {
public:
    explicit CallEngine(std::optional<std::uint32_t> seed)
        : engine_(seed ? std::mt19937(*seed) : internal::default_sample_engine()),
          seeded_(seed.has_value()) {}

    std::mt19937& get() { return engine_; }
    void commit() {
        if (!seeded_) internal::default_sample_engine() = engine_;
    }

private:
    std::mt19937 engine_;
    bool seeded_;
};

// `shots` shots counted by register: a dict from bit string (classical bit 0 rightmost) to count.
pybind11::typing::Dict<pybind11::str, pybind11::int_> count_shots(const Simulation& simulation,
                                                                  std::size_t shots,
                                                                  std::optional<std::uint32_t> seed);

// `shots` shots as a uint8 array of shape (shots, n_clbits), or with `packed` of shape
// (shots, (n_clbits + 7) / 8), 8 bits a byte as Simulation::sample_packed lays them.
pybind11::array_t<std::uint8_t> sample_table(const Simulation& simulation, std::size_t shots,
                                             std::optional<std::uint32_t> seed, bool packed = false);

}  // namespace vorn::python
