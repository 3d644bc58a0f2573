// Deeply nested blocks: the depth bound enforced where blocks are made, and every walk over nested
// blocks at the deepest nesting the bound allows, run on a thread with a deliberately small stack.

#include <gtest/gtest.h>
#include <pthread.h>

#include <cmath>
#include <complex>
#include <exception>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "vorn/circuit.h"
#include "vorn/qasm.h"
#include "vorn/simulation.h"
#include "vorn/statevector.h"

namespace {

using vorn::Circuit;
using vorn::Gate;
using vorn::GateKind;
using vorn::max_nesting_depth;

const std::string depth_message =
    "vorn: blocks cannot be nested more than " + std::to_string(max_nesting_depth) + " levels deep";

// One qubit, `depth` levels: each level holds the previous one as a block, then an s gate and a
// probe of its own. Every level's gates are Clifford, so both back ends take it.
Circuit chain(std::size_t depth) {
    Circuit c(1, "leaf");
    c.h(0);
    for (std::size_t level = 0; level < depth; ++level) {
        Circuit next(1);
        next.append(c, {0}, "");
        next.s(0);
        next.probe("");
        c = std::move(next);
    }
    return c;
}

// Everything observable about a circuit's top level, for "unchanged" comparisons.
std::string summary(const Circuit& c) {
    return c.print() + "#nodes " + std::to_string(c.dag().nodes.size()) + " depth " +
           std::to_string(c.nesting_depth()) + " clbits " + std::to_string(c.n_clbits());
}

// Runs `body` on a new thread whose stack holds `bytes`, so that a walk that recursed much deeper
// per level than expected would overflow here rather than pass on a generous main-thread stack.
void on_small_stack(std::size_t bytes, const std::function<void()>& body) {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
    struct Call {
        const std::function<void()>* body;
        std::exception_ptr error;
    } call{&body, nullptr};
    auto start = [](void* argument) -> void* {
        auto* c = static_cast<Call*>(argument);
        try {
            (*c->body)();
        } catch (...) {
            c->error = std::current_exception();
        }
        return nullptr;
    };
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, start, &call), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    if (call.error) std::rethrow_exception(call.error);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Instrumented frames are several times larger; the default thread stack is the claim there.
constexpr std::size_t small_stack = std::size_t{8} << 20;
#else
constexpr std::size_t small_stack = std::size_t{1} << 20;  // an eighth of the default thread stack
#endif

TEST(NestingDepth, CountsTheDeepestBlock) {
    Circuit plain(2);
    plain.h(0);
    EXPECT_EQ(plain.nesting_depth(), 0u);

    Circuit outer(3);
    outer.append(plain, {0, 1}, "");
    EXPECT_EQ(outer.nesting_depth(), 1u);
    outer.append(chain(4), {2}, "");
    EXPECT_EQ(outer.nesting_depth(), 5u);
    outer.append(plain, {1, 2}, "");  // a shallower block later does not lower it
    EXPECT_EQ(outer.nesting_depth(), 5u);

    const Circuit copy = outer;
    EXPECT_EQ(copy.nesting_depth(), 5u);
    // Each decompose lifts the blocks one level; the shallow ones are gone after the first.
    Circuit flat = outer.decompose();
    for (std::size_t expected = 4; expected > 0; --expected) {
        EXPECT_EQ(flat.nesting_depth(), expected);
        flat = flat.decompose();
    }
    EXPECT_EQ(flat.nesting_depth(), 0u);
}

TEST(NestingDepth, BlocksBeyondTheBoundAreRefusedAndChangeNothing) {
    const Circuit deepest = chain(max_nesting_depth);
    ASSERT_EQ(deepest.nesting_depth(), max_nesting_depth);

    Circuit target(2);
    target.x(1);
    target.append(chain(3), {0}, "fine");
    const std::string before = summary(target);

    // Through append, through a hand-built record, and when a circuit at the bound is appended to
    // a copy of itself.
    const std::vector<std::pair<const char*, std::function<void(Circuit&)>>> attempts = {
        {"append", [&](Circuit& c) { c.append(deepest, {1}, ""); }},
        {"add",
         [&](Circuit& c) {
             Gate gate;
             gate.kind = GateKind::block;
             gate.qubits = {0};
             gate.label = "hand";
             gate.sub = std::make_shared<const Circuit>(deepest);
             c.add(std::move(gate));
         }},
    };
    for (const auto& [name, attempt] : attempts) {
        SCOPED_TRACE(name);
        try {
            attempt(target);
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(e.what(), depth_message);
        }
        EXPECT_EQ(summary(target), before);
    }
    Circuit self = deepest;
    const std::string self_before = summary(self);
    EXPECT_THROW(self.append(self, {0}, ""), std::invalid_argument);
    EXPECT_EQ(summary(self), self_before);

    // The qubit checks keep their place in front of the depth check.
    Circuit narrow(1);
    EXPECT_THROW(narrow.append(deepest, {3}, ""), std::out_of_range);
    Circuit two(2);
    EXPECT_THROW(two.append(deepest, {0, 1}, ""), std::invalid_argument);
    try {
        two.append(deepest, {0, 1}, "");
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "vorn: append expects 1 qubits, got 2");
    }

    // A gate added after the refusals sees the circuit as if they had never happened.
    target.h(0);
    EXPECT_EQ(target.dag().nodes.size(), 3u);
    EXPECT_EQ(target.dag().nodes[2].preds, (std::vector<std::size_t>{1}));
}

// Every walk over nested blocks, at the bound, on a thread with a small stack. The chain applies
// h then s^depth to one qubit, so the final state is known: amplitude r at |0> and r * i^depth at |1>.
TEST(NestingDepth, EveryWalkWorksAtTheBound) {
    const std::size_t depth = max_nesting_depth;
    auto deepest = std::make_unique<Circuit>(chain(depth));
    const double r = 1.0 / std::sqrt(2.0);
    const std::complex<double> one_amplitude =
        std::complex<double>(r, 0.0) * std::pow(std::complex<double>(0.0, 1.0), static_cast<int>(depth % 4));
    const auto expect_final = [&](const vorn::State& state) {
        ASSERT_EQ(state.amplitudes.size(), 2u);
        EXPECT_NEAR(std::abs(state.amplitudes[0] - std::complex<double>(r, 0.0)), 0.0, 1e-9);
        EXPECT_NEAR(std::abs(state.amplitudes[1] - one_amplitude), 0.0, 1e-9);
    };

    on_small_stack(small_stack, [&] {
        const Circuit& c = *deepest;
        expect_final(vorn::run(c));
        vorn::RunOptions wide;
        wide.fusion = vorn::Fusion::Wide;
        expect_final(vorn::run(c, wide));
        const vorn::ProbeRun probes = vorn::run_with_probes(c);
        expect_final(probes.final);
        EXPECT_EQ(probes.probes.size(), depth);

        vorn::Stepper stepper(c);
        while (stepper.step()) {
        }
        expect_final(stepper.state());

        EXPECT_TRUE(vorn::is_clifford(c));
        EXPECT_EQ(vorn::chosen_method(c), vorn::Method::Stabilizer);
        const double x_expectation = depth % 4 == 0 ? 1.0 : depth % 4 == 2 ? -1.0 : 0.0;
        EXPECT_NEAR(vorn::expval(c, "X", vorn::Method::Stabilizer), x_expectation, 1e-12);
        EXPECT_NEAR(vorn::expval(c, "X", vorn::Method::StateVector), x_expectation, 1e-9);
        std::mt19937 engine(7);
        EXPECT_EQ(vorn::sample(c, engine, vorn::Method::Auto).size(), 0u);

        const std::string text = vorn::to_qasm(c);
        std::size_t definitions = 0;
        for (std::size_t at = text.find("\ngate "); at != std::string::npos;
             at = text.find("\ngate ", at + 1)) {
            ++definitions;
        }
        EXPECT_EQ(definitions, depth);
        // The reader expands gate definitions exactly as deep as circuits may nest.
        const Circuit read = vorn::from_qasm(text);
        EXPECT_EQ(read.nesting_depth(), depth);
        expect_final(vorn::run(read));
        EXPECT_FALSE(c.print().empty());

        Circuit flat = c.decompose();
        EXPECT_EQ(flat.nesting_depth(), depth - 1);
        const Circuit copy = c;
        EXPECT_EQ(copy.nesting_depth(), depth);

        deepest.reset();  // the whole chain is freed here, on the small stack
    });
}

}  // namespace
