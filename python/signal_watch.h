#pragma once

#include <pybind11/pybind11.h>

#include <chrono>

namespace vorn::python {

// Looks for a pending signal (Ctrl-C) from native work running without the interpreter lock. It
// takes the lock at most every 50 ms, so long loops pay next to nothing; a raised KeyboardInterrupt
// (or whatever a signal handler raised) leaves the native call as an exception.
class SignalWatch {
    using Clock = std::chrono::steady_clock;

public:
    void operator()() {
        const Clock::time_point now = Clock::now();
        if (now < next_) return;
        next_ = now + std::chrono::milliseconds(50);
        pybind11::gil_scoped_acquire gil;
        if (PyErr_CheckSignals() != 0) throw pybind11::error_already_set();
    }

private:
    Clock::time_point next_ = Clock::now() + std::chrono::milliseconds(50);
};

}  // namespace vorn::python
