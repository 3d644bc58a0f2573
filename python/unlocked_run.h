#pragma once

#include <pybind11/pybind11.h>

#include <utility>

#include "signal_watch.h"
#include "vorn/circuit.h"
#include "vorn/statevector.h"

// The calls that simulate a circuit run without the interpreter lock, so that other Python threads
// go on meanwhile, and Ctrl-C stops them with KeyboardInterrupt. They work on a copy of the circuit
// taken while the lock is still held, so no other Python thread can change what is being simulated.
// The work is the same native call on the same thread as before, so the results are the same bits.
namespace vorn::python {

template <class Work>
auto run_unlocked(const Circuit& circuit, Work&& work) {
    const Circuit copy = circuit;
    pybind11::gil_scoped_release unlocked;
    const internal::InterruptCheck check{SignalWatch{}};
    return std::forward<Work>(work)(copy);
}

}  // namespace vorn::python
