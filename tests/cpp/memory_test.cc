// A state vector is refused before allocation when the memory the system reports cannot hold it.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "vorn/circuit.h"
#include "vorn/simulation.h"
#include "vorn/statevector.h"

namespace {

std::uint64_t mem_total_bytes() {
    std::ifstream in("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    in >> key >> kib;  // MemTotal comes first
    return kib * 1024;
}

TEST(StateMemory, AvailableMemoryIsReportedAndPlausible) {
    const std::optional<std::uint64_t> available = vorn::internal::available_memory_bytes();
    ASSERT_TRUE(available.has_value());
    EXPECT_GT(*available, 0u);
    EXPECT_LE(*available, mem_total_bytes());
}

// 40 qubits need 16 TiB, which this machine cannot hold, whichever way the state is asked for.
TEST(StateMemory, StatesThatCannotFitAreRefusedBeforeAllocation) {
    const std::string message_start = "vorn: a state of 40 qubits needs 17592186044416 bytes, but only ";
    vorn::Circuit wide(40);
    wide.h(39);
    wide.probe("p");
    wide.measure(0, 0);
    const std::function<void()> calls[] = {
        [] { vorn::zero_state(40); },
        [] { vorn::internal::require_state_memory(40); },
        [&] { vorn::run(wide); },
        [&] { vorn::run_with_probes(wide); },
        [&] { vorn::simulate(wide, vorn::Method::StateVector); },
        [&] { vorn::Stepper stepper(wide); },
    };
    for (const auto& call : calls) {
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const vorn::StateMemoryError& e) {
            const std::string message = e.what();
            EXPECT_EQ(message.substr(0, message_start.size()), message_start);
            EXPECT_NE(message.find(" bytes of memory are available"), std::string::npos) << message;
            const std::bad_alloc& as_bad_alloc = e;  // what Python turns into MemoryError
            EXPECT_STREQ(as_bad_alloc.what(), e.what());
        }
    }
}

TEST(StateMemory, SizesPastAVectorKeepTheLengthError) {
    for (std::size_t n : {59u, 63u, 64u, 200u}) {
        try {
            vorn::zero_state(n);
            ADD_FAILURE() << "no exception for " << n;
        } catch (const std::length_error& e) {
            EXPECT_STREQ(e.what(), "cannot create std::vector larger than max_size()");
        }
        EXPECT_THROW(vorn::internal::require_state_memory(n), std::length_error);
    }
}

TEST(StateMemory, StatesThatFitAreBuilt) {
    for (std::size_t n : {0u, 3u, 21u}) {  // 21 qubits: 32 MiB, above the size that asks the system
        EXPECT_NO_THROW(vorn::internal::require_state_memory(n));
        EXPECT_EQ(vorn::zero_state(n).amplitudes.size(), std::size_t{1} << n);
    }
}

}  // namespace
