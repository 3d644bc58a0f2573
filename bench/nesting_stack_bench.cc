// Call-stack use of every walk over nested blocks, per nesting level.
//
// Build and run (Release, from the repository root):
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_BENCH=ON -DVORN_BUILD_PYTHON=OFF
//   cmake --build build-bench --target nesting_stack_bench && build-bench/bench/nesting_stack_bench
//
// Each walk runs on a thread whose stack is a buffer filled with a pattern; the bytes the walk
// overwrote are its stack use. Measured on a chain of one-qubit circuits, each holding the previous
// one as its only block, at a shallow depth and at max_nesting_depth; the difference divided by the
// levels between them is the cost of one level. The goal: at the bound, every walk needs less than
// an eighth of the smallest default thread stack (8 MiB, glibc's default from `ulimit -s`), so that
// callers with deep stacks of their own, and builds with larger frames (debug, sanitizers), still
// have room.

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vorn/circuit.h"
#include "vorn/qasm.h"
#include "vorn/simulation.h"

namespace {

using vorn::Circuit;

constexpr std::size_t stack_bytes = std::size_t{64} << 20;
constexpr unsigned char paint = 0xA5;
constexpr std::size_t default_thread_stack = std::size_t{8} << 20;

// The stack grows down from the top of the buffer: the lowest overwritten byte marks the deepest
// point reached.
std::size_t stack_use(const std::function<void()>& walk) {
    std::vector<unsigned char> stack(stack_bytes, paint);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstack(&attr, stack.data(), stack.size());
    auto body = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    pthread_t thread;
    if (pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&walk)) != 0) {
        std::perror("pthread_create");
        std::exit(1);
    }
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    std::size_t untouched = 0;
    while (untouched < stack.size() && stack[untouched] == paint) ++untouched;
    return stack.size() - untouched;
}

// depth 0 is one h gate; depth d holds the chain of depth d - 1 as a block, plus an h of its own.
Circuit chain(std::size_t depth) {
    Circuit c(1);
    c.h(0);
    for (std::size_t level = 0; level < depth; ++level) {
        Circuit next(1);
        next.append(c, {0}, "");
        next.h(0);
        next.probe("");
        c = std::move(next);
    }
    return c;
}

}  // namespace

int main() {
    const std::size_t shallow = 50;
    const std::size_t deep = vorn::max_nesting_depth;
    std::vector<std::pair<const char*, std::function<std::size_t(std::size_t)>>> walks;
    const auto on_chain = [](auto walk) {
        return [walk](std::size_t depth) {
            const Circuit c = chain(depth);
            return stack_use([&] { walk(c); });
        };
    };
    walks.emplace_back("run", on_chain([](const Circuit& c) { (void)vorn::run(c); }));
    walks.emplace_back("run, wide fusion", on_chain([](const Circuit& c) {
                           vorn::RunOptions wide;
                           wide.fusion = vorn::Fusion::Wide;
                           (void)vorn::run(c, wide);
                       }));
    walks.emplace_back("run_with_probes", on_chain([](const Circuit& c) { (void)vorn::run_with_probes(c); }));
    walks.emplace_back("is_clifford", on_chain([](const Circuit& c) { (void)vorn::is_clifford(c); }));
    walks.emplace_back("stabilizer",
                       on_chain([](const Circuit& c) { (void)vorn::make_stabilizer_simulation(c); }));
    walks.emplace_back("stepper", on_chain([](const Circuit& c) {
                           vorn::Stepper stepper(c);
                           while (stepper.step()) {
                           }
                       }));
    walks.emplace_back("to_qasm", on_chain([](const Circuit& c) { (void)vorn::to_qasm(c); }));
    walks.emplace_back("print", on_chain([](const Circuit& c) { (void)c.print(); }));
    walks.emplace_back("decompose", on_chain([](const Circuit& c) { (void)c.decompose(); }));
    walks.emplace_back("copy", on_chain([](const Circuit& c) { Circuit copy = c; }));
    walks.emplace_back("destruction", [](std::size_t depth) {
        auto c = std::make_unique<Circuit>(chain(depth));
        return stack_use([&] { c.reset(); });
    });
    walks.emplace_back("from_qasm", [](std::size_t depth) {
        const std::string text = vorn::to_qasm(chain(depth));
        return stack_use([&] { (void)vorn::from_qasm(text); });
    });

    std::printf("stack use per nesting level (chains of %zu and %zu levels; bound %zu)\n", shallow, deep,
                vorn::max_nesting_depth);
    std::printf("%-16s %12s %14s %16s\n", "walk", "bytes/level", "KiB at bound", "share of 8 MiB");
    bool within = true;
    for (const auto& [name, use] : walks) {
        const std::size_t low = use(shallow);
        const std::size_t high = use(deep);
        const double per_level = double(high - low) / double(deep - shallow);
        const double share = double(high) / double(default_thread_stack);
        within = within && share < 0.125;
        std::printf("%-16s %12.0f %14.1f %15.2f%%\n", name, per_level, double(high) / 1024.0, 100.0 * share);
    }
    std::printf("goal: every walk under 12.5%% of 8 MiB at the bound: %s\n", within ? "met" : "NOT met");
    return within ? 0 : 1;
}
