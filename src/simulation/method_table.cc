#include "simulation/method_table.h"

#include <algorithm>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "simulation/backends.h"
#include "simulation/messages.h"
#include "vorn/simulation.h"

namespace vorn::internal {
namespace {

bool never(const Traits&) { return false; }
const char* accepts_all(const Traits&) { return nullptr; }

// Stabilizer for Clifford circuits, the state vector for the others; shot by shot, the tableau for
// Clifford circuits with Pauli noise, trajectories on the state vector for the others. Clifford by
// kind, or by angle when the caller asked for it (Traits::by_angle).
bool auto_picks_stabilizer(const Traits& traits) {
    return traits.shot_by_shot() ? traits.tableau_shots() : traits.tableau_whole();
}
bool auto_picks_statevector(const Traits& traits) {
    return !traits.shot_by_shot() && !traits.tableau_whole();
}
bool auto_picks_trajectory(const Traits& traits) { return traits.shot_by_shot() && !traits.tableau_shots(); }

// A circuit the tableau cannot run shot by shot is refused for its channels when it would fit with
// any channel allowed, else for its gates.
const char* stabilizer_refusal(const Traits& traits) {
    if (auto_picks_stabilizer(traits)) return nullptr;
    if (traits.shot_by_shot() && traits.tableau_any_channel()) return requires_pauli_noise_message;
    return requires_clifford_message;
}

// The state vector honours what the circuit means: shot by shot when it needs that.
std::unique_ptr<Simulation> make_statevector(Program&& program, const RunOptions& options) {
    if (program.traits.shot_by_shot()) return trajectory_backend(std::move(program), options);
    return statevector_backend(std::move(program), options);
}

std::unique_ptr<Simulation> make_stabilizer(Program&& program, const RunOptions&) {
    if (program.traits.shot_by_shot()) return stabilizer_shot_backend(std::move(program));
    return stabilizer_backend(std::move(program));
}

// A circuit in which nothing can tell measuring where a measurement stands from reading every
// measurement at the end is simulated once, by the back end Auto picks for a whole circuit.
std::unique_ptr<Simulation> make_trajectory(Program&& program, const RunOptions& options) {
    if (program.traits.needs_shot_by_shot()) return trajectory_backend(std::move(program), options);
    if (program.traits.tableau_whole()) return stabilizer_backend(std::move(program));
    return statevector_backend(std::move(program), options);
}

std::unique_ptr<Simulation> make_density(Program&& program, const RunOptions&) {
    return density_backend(std::move(program));
}

// Frames take what the tableau takes shot by shot; conditioned operations other than Pauli gates
// are refused by the back end, which sees what a condition covers.
const char* frames_refusal(const Traits& traits) {
    if (traits.tableau_shots()) return nullptr;
    if (traits.tableau_any_channel()) return frames_requires_pauli_noise_message;
    return frames_requires_clifford_message;
}

std::unique_ptr<Simulation> make_frames(Program&& program, const RunOptions&) {
    return frames_backend(std::move(program));
}

constexpr MethodRow rows[] = {
    {Method::Auto, "auto", "", true, false, false, never, accepts_all, nullptr},
    {Method::StateVector, "statevector", "state vector", true, false, false, auto_picks_statevector,
     accepts_all, make_statevector},
    {Method::Stabilizer, "stabilizer", "stabilizer", true, false, false, auto_picks_stabilizer,
     stabilizer_refusal, make_stabilizer},
    {Method::Trajectory, "trajectory", "trajectory", false, false, true, auto_picks_trajectory, accepts_all,
     make_trajectory},
    {Method::DensityMatrix, "density_matrix", "density matrix", false, true, true, never, accepts_all,
     make_density},
    {Method::Frames, "frames", "Pauli frames", false, false, false, never, frames_refusal, make_frames,
     false},
};

}  // namespace

std::span<const MethodRow> method_rows() { return rows; }

const MethodRow* method_row(Method method) {
    for (const MethodRow& row : rows)
        if (row.method == method) return &row;
    return nullptr;
}

const MethodRow& auto_row(const Traits& traits) {
    return *std::find_if(std::begin(rows), std::end(rows),
                         [&](const MethodRow& row) { return row.picked_by_auto(traits); });
}

const char* simulation_name(Method method) { return method_row(method)->simulation_name; }

}  // namespace vorn::internal

namespace vorn {

std::vector<MethodName> method_names() {
    std::vector<MethodName> names;
    for (const internal::MethodRow& row : internal::method_rows())
        if (row.listed) names.push_back({row.method, row.text, row.in_every_call});
    return names;
}

std::string_view method_text(Method method) {
    const internal::MethodRow* row = internal::method_row(method);
    return row != nullptr ? row->text : internal::method_row(Method::Auto)->text;
}

}  // namespace vorn
