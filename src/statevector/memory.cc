#include <unistd.h>

#include <algorithm>
#include <complex>
#include <cstdint>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "vorn/statevector.h"

namespace vorn {
namespace {

constexpr std::size_t bytes_per_amplitude = sizeof(std::complex<double>);
constexpr std::size_t bytes_per_single_amplitude = sizeof(std::complex<float>);
// Below this a state costs less than asking the system how much room there is.
constexpr std::size_t unchecked_state_bytes = std::size_t{16} << 20;

std::string state_memory_message(std::size_t n_qubits, std::uint64_t needed, std::uint64_t available) {
    return "vorn: a state of " + std::to_string(n_qubits) + " qubits needs " + std::to_string(needed) +
           " bytes, but only " + std::to_string(available) + " bytes of memory are available";
}

// The first whitespace-separated number in a file ("max" and unreadable files give nothing).
std::optional<std::uint64_t> read_number(const std::string& path) {
    std::ifstream in(path);
    std::uint64_t value = 0;
    if (in >> value) return value;
    return std::nullopt;
}

// The value of `key` in a "key value" file such as memory.stat or /proc/meminfo ("MemAvailable:").
std::optional<std::uint64_t> read_field(const std::string& path, const std::string& key) {
    std::ifstream in(path);
    std::string name;
    std::uint64_t value = 0;
    while (in >> name >> value) {
        if (name == key) return value;
        in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return std::nullopt;
}

// The control-group path of this process for the memory controller: the "0::" line under the
// unified hierarchy, the line naming "memory" under the first version.
std::optional<std::string> cgroup_path(const std::string& root, bool unified) {
    std::ifstream in(root + "/proc/self/cgroup");
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const bool match = unified ? line.compare(0, first, "0") == 0 && controllers.empty()
                                   : ("," + controllers + ",").find(",memory,") != std::string::npos;
        if (match) return line.substr(second + 1);
    }
    return std::nullopt;
}

// The directories from the process's own group up to the mount's root. In a container the group
// path may name a host directory that is not mounted; then only the mount's root is looked at.
std::vector<std::string> group_directories(const std::string& mount, const std::string& path) {
    std::vector<std::string> dirs;
    std::string p = path;
    while (!p.empty() && p != "/") {
        dirs.push_back(mount + p);
        p = p.substr(0, p.rfind('/'));
    }
    dirs.push_back(mount);
    return dirs;
}

// The smallest room left under any enclosing group's limit. Usage counts file pages the kernel can
// drop when memory runs short, so the inactive ones are not counted as used.
std::optional<std::uint64_t> cgroup_room(const std::string& mount, const std::string& path,
                                         const char* limit_file, const char* usage_file,
                                         const char* inactive_key) {
    std::optional<std::uint64_t> room;
    for (const std::string& dir : group_directories(mount, path)) {
        const std::optional<std::uint64_t> limit = read_number(dir + "/" + limit_file);
        const std::optional<std::uint64_t> usage = read_number(dir + "/" + usage_file);
        if (!limit || !usage) continue;
        const std::uint64_t inactive = read_field(dir + "/memory.stat", inactive_key).value_or(0);
        const std::uint64_t used = *usage - std::min(*usage, inactive);
        const std::uint64_t left = *limit > used ? *limit - used : 0;
        room = room ? std::min(*room, left) : left;
    }
    return room;
}

std::optional<std::uint64_t> cgroup_available(const std::string& root) {
    if (std::ifstream(root + "/sys/fs/cgroup/cgroup.controllers")) {
        if (const auto path = cgroup_path(root, true))
            return cgroup_room(root + "/sys/fs/cgroup", *path, "memory.max", "memory.current",
                               "inactive_file");
        return std::nullopt;
    }
    if (const auto path = cgroup_path(root, false)) {
        // An unlimited group of the first version reports a limit near 2^63, which never binds.
        return cgroup_room(root + "/sys/fs/cgroup/memory", *path, "memory.limit_in_bytes",
                           "memory.usage_in_bytes", "total_inactive_file");
    }
    return std::nullopt;
}

// The soft limit on the process's address space (RLIMIT_AS) as /proc/self/limits shows it; nothing
// when it is "unlimited" or cannot be read.
std::optional<std::uint64_t> address_space_limit(const std::string& root) {
    std::ifstream in(root + "/proc/self/limits");
    const std::string key = "Max address space";
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) != 0) continue;
        std::istringstream fields(line.substr(key.size()));
        std::uint64_t value = 0;
        if (fields >> value) return value;
        return std::nullopt;
    }
    return std::nullopt;
}

// What the address-space limit leaves: the limit minus what the process has mapped now (the first
// field of /proc/self/statm, in pages). Every mapping counts against it, memory or not, so a state
// that fits in memory can still be refused a place to live.
std::optional<std::uint64_t> address_space_room(const std::string& root) {
    const std::optional<std::uint64_t> limit = address_space_limit(root);
    if (!limit) return std::nullopt;
    const std::optional<std::uint64_t> pages = read_number(root + "/proc/self/statm");
    if (!pages) return std::nullopt;
    const std::uint64_t mapped = *pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    return *limit > mapped ? *limit - mapped : 0;
}

}  // namespace

StateMemoryError::StateMemoryError(const std::string& message)
    : message_(std::make_shared<const std::string>(message)) {}

const char* StateMemoryError::what() const noexcept { return message_->c_str(); }

namespace internal {

std::optional<std::uint64_t> available_memory_bytes() { return available_memory_bytes_under(""); }

std::optional<std::uint64_t> available_memory_bytes_under(const std::string& root) {
    std::optional<std::uint64_t> available;
    if (const auto kib = read_field(root + "/proc/meminfo", "MemAvailable:")) available = *kib * 1024;
    if (const auto room = cgroup_available(root)) available = available ? std::min(*available, *room) : *room;
    if (const auto room = address_space_room(root))
        available = available ? std::min(*available, *room) : *room;
    return available;
}

void require_state_memory(std::size_t n_qubits) { require_state_memory(n_qubits, Precision::Double); }

void require_state_memory(std::size_t n_qubits, Precision precision) {
    // 2^n amplitudes of 16 bytes exceed what a vector can hold from 59 qubits on; from 64 on the
    // count cannot even be formed as a shift. Single precision keeps the same limit, so that a
    // qubit count is refused alike in both.
    if (n_qubits >= 64 || (std::size_t{1} << n_qubits) > std::vector<std::complex<double>>().max_size()) {
        throw std::length_error("cannot create std::vector larger than max_size()");
    }
    const std::size_t bytes = precision == Precision::Single ? bytes_per_single_amplitude : bytes_per_amplitude;
    const std::uint64_t needed = std::uint64_t{bytes} << n_qubits;
    if (needed < unchecked_state_bytes) return;
    const std::optional<std::uint64_t> available = available_memory_bytes();
    if (available && needed > *available)
        throw StateMemoryError(state_memory_message(n_qubits, needed, *available));
}

}  // namespace internal
}  // namespace vorn
