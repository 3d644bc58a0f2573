// A state vector is refused before allocation when the memory the system reports cannot hold it.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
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

namespace {

// A made-up /proc and /sys under a temporary directory.
class FakeSystem {
public:
    FakeSystem()
        : root_(std::filesystem::temp_directory_path() / ("vorn_memory_" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(root_);
    }
    ~FakeSystem() { std::filesystem::remove_all(root_); }

    void write(const std::string& path, const std::string& text) const {
        const std::filesystem::path file = root_ / path;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    std::optional<std::uint64_t> available() const {
        return vorn::internal::available_memory_bytes_under(root_.string());
    }

private:
    std::filesystem::path root_;
};

constexpr const char* meminfo = "MemTotal:       1000000 kB\nMemFree:   10 kB\nMemAvailable:     500000 kB\n";

TEST(StateMemory, MemAvailableAloneWithoutControlGroups) {
    FakeSystem system;
    system.write("proc/meminfo", meminfo);
    EXPECT_EQ(system.available(), std::uint64_t{500000} * 1024);
    FakeSystem nothing;
    EXPECT_FALSE(nothing.available().has_value());
}

// Unified hierarchy: the tightest of the process's group and its parents, inactive file pages not
// counted as used; "max" sets no limit.
TEST(StateMemory, UnifiedControlGroupsLowerIt) {
    FakeSystem system;
    system.write("proc/meminfo", meminfo);
    system.write("proc/self/cgroup", "0::/outer/inner\n");
    system.write("sys/fs/cgroup/cgroup.controllers", "cpu memory\n");
    system.write("sys/fs/cgroup/outer/inner/memory.max", "max\n");
    system.write("sys/fs/cgroup/outer/inner/memory.current", "100\n");
    system.write("sys/fs/cgroup/outer/memory.max", "300000000\n");
    system.write("sys/fs/cgroup/outer/memory.current", "250000000\n");
    system.write("sys/fs/cgroup/outer/memory.stat", "anon 1\ninactive_file 50000000\nactive_file 7\n");
    EXPECT_EQ(system.available(), std::uint64_t{100000000});  // 300e6 - (250e6 - 50e6)
    system.write("sys/fs/cgroup/outer/memory.current", "400000000\n");
    EXPECT_EQ(system.available(), std::uint64_t{0});  // over the limit: no room at all
}

// First version: the memory controller's line names the group; an unlimited group never binds.
TEST(StateMemory, FirstVersionControlGroupsLowerIt) {
    FakeSystem system;
    system.write("proc/meminfo", meminfo);
    system.write("proc/self/cgroup", "5:cpu,cpuacct:/x\n4:memory:/job\n0::/\n");
    system.write("sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n");
    system.write("sys/fs/cgroup/memory/memory.usage_in_bytes", "1000\n");
    system.write("sys/fs/cgroup/memory/job/memory.limit_in_bytes", "200000000\n");
    system.write("sys/fs/cgroup/memory/job/memory.usage_in_bytes", "150000000\n");
    system.write("sys/fs/cgroup/memory/job/memory.stat", "cache 3\ntotal_inactive_file 10000000\n");
    EXPECT_EQ(system.available(), std::uint64_t{60000000});  // 200e6 - (150e6 - 10e6)
}

}  // namespace

namespace {

std::string statm_of(std::uint64_t mapped_bytes) {
    return std::to_string(mapped_bytes / static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE))) +
           " 100 50 1 0 20 0\n";
}

std::string limits_with(const std::string& address_space) {
    return "Limit                     Soft Limit           Hard Limit           Units     \n"
           "Max stack size            8388608              unlimited            bytes     \n"
           "Max address space         " +
           address_space +
           "            unlimited            bytes     \n"
           "Max processes             63704                63704                processes \n";
}

// The address-space limit (RLIMIT_AS) lowers it to the limit minus what is mapped; "unlimited", an
// unreadable limits file or statm set nothing; a process mapped past its limit has no room at all.
TEST(StateMemory, TheAddressSpaceLimitLowersIt) {
    const std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    const std::uint64_t mapped = 1000 * page;
    struct Case {
        const char* limit;  // null: no limits file
        bool statm;
        std::uint64_t expected;
    };
    const Case cases[] = {
        {"40000000", true, 40000000 - mapped},
        {"1000000000", true, std::uint64_t{500000} * 1024},  // MemAvailable is lower
        {"unlimited", true, std::uint64_t{500000} * 1024},
        {nullptr, true, std::uint64_t{500000} * 1024},
        {"40000000", false, std::uint64_t{500000} * 1024},
        {"1000", true, 0},
    };
    for (const Case& c : cases) {
        FakeSystem system;
        system.write("proc/meminfo", meminfo);
        if (c.limit != nullptr) system.write("proc/self/limits", limits_with(c.limit));
        if (c.statm) system.write("proc/self/statm", statm_of(mapped));
        EXPECT_EQ(system.available(), c.expected) << (c.limit ? c.limit : "no limits file") << " " << c.statm;
    }
    // Alone, without /proc/meminfo.
    FakeSystem alone;
    alone.write("proc/self/limits", limits_with("40000000"));
    alone.write("proc/self/statm", statm_of(mapped));
    EXPECT_EQ(alone.available(), 40000000 - mapped);
}

// The real limit, set in a child process: a state the machine could hold but the address space
// cannot is refused before allocation, with the room the limit leaves.
TEST(StateMemory, TheProcesssOwnAddressSpaceLimitRefusesAState) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' own mappings do not fit under an address-space limit";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto child = [] {
        long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t mapped = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
        const rlimit limit{mapped + (rlim_t{1} << 30), RLIM_INFINITY};
        if (setrlimit(RLIMIT_AS, &limit) != 0) std::exit(2);
        const std::optional<std::uint64_t> available = vorn::internal::available_memory_bytes();
        if (!available || *available > (std::uint64_t{1} << 30)) std::exit(3);
        try {
            vorn::zero_state(27);  // 2 GiB
            std::exit(4);
        } catch (const vorn::StateMemoryError& e) {
            const std::string start = "vorn: a state of 27 qubits needs 2147483648 bytes, but only ";
            if (std::string(e.what()).compare(0, start.size(), start) != 0) std::exit(5);
        }
        if (vorn::zero_state(20).amplitudes.size() != (std::size_t{1} << 20)) std::exit(6);
        std::exit(0);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
