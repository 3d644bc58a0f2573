#pragma once

#include <cstddef>
#include <utility>

#include "vorn/statevector.h"

// Kernels do not know about threads: the caller says where a kernel's loop over the state runs, as
// a policy passed in. The pool policy hands the loop to parallel_for, which splits loops of 16384
// indices or more over the worker pool when more than one thread is configured; the inline policy
// runs it whole on the calling thread, without touching the pool or its lock. Every kernel gives
// the same bits for any split of its loop, so the two policies give the same state to the last bit.
//
// The nesting rule: a loop inside a shot, or inside any other task running on the pool, runs
// inline. Shots that run side by side already keep every thread busy, and a pool task that waited
// for the pool would wait for itself. Code inside a shot passes the inline policy; parallel_for
// enforces the rule all the same, running any loop started inside a pool task on its own thread.
//
// The policy is a value chosen once per kernel call: the hot loops are the loop body, which the
// inline policy calls directly (no std::function, no allocation, no branch inside the loop).
namespace vorn::internal {

class LoopPolicy {
public:
    static constexpr LoopPolicy pool() { return LoopPolicy(true); }
    static constexpr LoopPolicy inline_loop() { return LoopPolicy(false); }

    // body(begin, end) over a partition of [0, n) into contiguous ranges.
    template <class Body>
    void run(std::size_t n, Body&& body) const {
        if (on_pool_) {
            parallel_for(n, std::forward<Body>(body));
        } else if (n > 0) {
            body(std::size_t{0}, n);
        }
    }

    bool on_pool() const { return on_pool_; }

private:
    explicit constexpr LoopPolicy(bool on_pool) : on_pool_(on_pool) {}

    bool on_pool_;
};

}  // namespace vorn::internal
