#include "trajectory/trajectory_shot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>

#include "simulation/engines.h"
#include "simulation/shot_steps.h"
#include "simulation/trajectory_noise.h"
#include "statevector/collapse.h"
#include "statevector/kernels.h"

// A shot's gates go through the state vector's kernels on the calling thread (each shot owns its
// thread), its measurements through the one collapse; a shot's result depends on its engine alone.
namespace vorn::internal {
namespace {

using Amplitude = std::complex<double>;

// Brings qubit q into the state as the new highest slot, holding its value.
void bring_in(ShotState& s, std::size_t q) {
    by_precision(s.state, [&]<class T>() {
        using Amp = std::complex<T>;
        std::vector<Amp>& amplitudes = amplitudes_of<T>(s.state);
        const std::size_t size = amplitudes.size();
        amplitudes.resize(2 * size);
        Amp* a = amplitudes.data();
        if (s.value[q] != 0) {
            std::copy(a, a + size, a + size);
            std::fill(a, a + size, Amp{});
        } else {
            std::fill(a + size, a + 2 * size, Amp{});
        }
    });
    s.slot_of[q] = s.qubit_at.size();
    s.qubit_at.push_back(q);
}

// Brings the qubits of a gate or channel step into the state where they are out of it; slots[j] is
// then the slot of step.qubits[j].
void hold(ShotState& s, const Instruction& step, std::size_t* slots) {
    for (const std::size_t q : step.qubits) {
        if (s.slot_of[q] == ShotState::absent) bring_in(s, q);
    }
    for (std::size_t j = 0; j < step.qubits.size(); ++j) slots[j] = s.slot_of[step.qubits[j]];
}

// Measures qubit q: draws the outcome, keeps the matching half of the state renormalised, and
// takes the qubit out of the state with that value.
int measure_and_take_out(ShotState& s, std::size_t q, std::mt19937& engine) {
    const std::size_t slot = s.slot_of[q];
    if (slot == ShotState::absent) return s.value[q];
    const int outcome = measure_and_collapse(s.state, slot, unit_draw(engine), Collapse::drop);
    s.qubit_at.erase(s.qubit_at.begin() + static_cast<std::ptrdiff_t>(slot));
    for (std::size_t t = slot; t < s.qubit_at.size(); ++t) s.slot_of[s.qubit_at[t]] = t;
    s.slot_of[q] = ShotState::absent;
    s.value[q] = static_cast<std::uint8_t>(outcome);
    return outcome;
}

template <class T>
ShotState compact_start_as(const State& state, const std::vector<std::size_t>& qubits, std::size_t n_qubits) {
    const std::vector<std::complex<T>>& from = amplitudes_of<T>(state);
    const std::size_t size = from.size();
    // A qubit is in the state when some amplitude with its bit set is not zero.
    std::size_t used = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (from[i] != std::complex<T>{}) used |= i;
    }
    ShotState start;
    start.slot_of.assign(n_qubits, ShotState::absent);
    start.value.assign(n_qubits, 0);
    std::vector<std::size_t> kept;  // bits of `state` kept, ascending
    for (std::size_t j = 0; j < qubits.size(); ++j) {
        if ((used >> j) & 1u) {
            start.slot_of[qubits[j]] = start.qubit_at.size();
            start.qubit_at.push_back(qubits[j]);
            kept.push_back(j);
        }
    }
    start.state.precision = state.precision;
    std::vector<std::complex<T>>& to = amplitudes_of<T>(start.state);
    to.resize(std::size_t{1} << kept.size());
    // Amplitude i of the compact state: the index of `state` with i's bits spread over the kept
    // bits (every other bit zero).
    for (std::size_t i = 0; i < to.size(); ++i) {
        std::size_t full = 0;
        for (std::size_t t = 0; t < kept.size(); ++t) full |= ((i >> t) & 1u) << kept[t];
        to[i] = from[full];
    }
    return start;
}

}  // namespace

// A single-precision state gives a single-precision start.
ShotState compact_start(const State& state, const std::vector<std::size_t>& qubits, std::size_t n_qubits) {
    return by_precision(state, [&]<class T>() { return compact_start_as<T>(state, qubits, n_qubits); });
}


std::size_t most_qubits_held(const std::vector<Instruction>& steps, const ShotState& start) {
    std::vector<bool> held(start.slot_of.size(), false);
    std::size_t count = start.qubit_at.size(), most = count;
    for (std::size_t q : start.qubit_at) held[q] = true;
    std::size_t conditioned_until = 0;  // steps before this index belong to a condition
    for (std::size_t s = 0; s < steps.size(); ++s) {
        const Instruction& step = steps[s];
        switch (step.op) {
            case Instruction::Op::condition:
                conditioned_until = std::max(conditioned_until, s + 1 + step.skip);
                break;
            case Instruction::Op::readout:
            case Instruction::Op::probe:  // not among a shot's steps
            case Instruction::Op::fence:
            case Instruction::Op::block_edge:
                break;
            case Instruction::Op::gate:
            case Instruction::Op::channel:  // brings its qubits in, as a gate does
                for (const std::size_t q : step.qubits) {
                    if (!held[q]) {
                        held[q] = true;
                        most = std::max(most, ++count);
                    }
                }
                break;
            case Instruction::Op::measure:
            case Instruction::Op::reset:
                if (s >= conditioned_until && held[step.qubits[0]]) {
                    held[step.qubits[0]] = false;
                    --count;
                }
                break;
        }
    }
    return most;
}

void run_trajectory(const std::vector<Instruction>& steps, ShotState& work, std::mt19937& engine,
                    std::uint8_t* row) {
    std::array<std::size_t, 5> slots{};
    for (std::size_t s = 0; s < steps.size(); ++s) {
        const Instruction& step = steps[s];
        switch (step.op) {
            case Instruction::Op::gate:
                hold(work, step, slots.data());
                apply_kind(work.state, step.kind, step.angles.data(), slots.data(), step.qubits.size(),
                           step.matrix, LoopPolicy::inline_loop());
                break;
            case Instruction::Op::measure:
                row[step.clbit] =
                    static_cast<std::uint8_t>(measure_and_take_out(work, step.qubits[0], engine));
                break;
            case Instruction::Op::reset:
                measure_and_take_out(work, step.qubits[0], engine);
                work.value[step.qubits[0]] = 0;
                break;
            case Instruction::Op::channel:
                hold(work, step, slots.data());
                by_precision(work.state, [&]<class T>() {
                    std::vector<std::complex<T>>& a = amplitudes_of<T>(work.state);
                    apply_channel(a.data(), a.size(), step, slots.data(), engine);
                });
                break;
            case Instruction::Op::readout:
                apply_readout(row, step, engine);
                break;
            case Instruction::Op::condition:
                if (!condition_holds(step, row)) s += step.skip;
                break;
            case Instruction::Op::probe:  // not among a shot's steps
            case Instruction::Op::fence:
            case Instruction::Op::block_edge:
                break;
        }
    }
}

}  // namespace vorn::internal
