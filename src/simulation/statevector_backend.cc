#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "program/program.h"
#include "simulation/backends.h"
#include "simulation/born_table.h"
#include "simulation/engines.h"
#include "simulation/messages.h"
#include "simulation/method_table.h"
#include "simulation/records.h"
#include "simulation/shots.h"
#include "statevector/fused_runner.h"
#include "statevector/program.h"
#include "vorn/simulation.h"

namespace vorn {
namespace {

class StateVectorSimulation final : public Simulation {
public:
    StateVectorSimulation(State state, MeasurementList measurements)
        : state_(std::move(state)), measurements_(std::move(measurements)) {}

    std::string_view name() const override { return internal::simulation_name(Method::StateVector); }

    // All bits of a shot come from one Born-rule draw, so correlations between qubits survive; a
    // later pair naming the same classical bit overwrites an earlier one.
    std::vector<int> sample(std::mt19937& engine) const override {
        const std::size_t index = measure(state_, engine);
        std::vector<int> bits(measurements_.n_clbits, 0);
        for (const auto& [qubit, clbit] : measurements_.pairs)
            bits[clbit] = static_cast<int>((index >> qubit) & 1u);
        return bits;
    }

    double expval(const std::string& pauli) const override { return vorn::expval(state_, pauli); }

    std::size_t n_clbits() const override { return measurements_.n_clbits; }

    const State* state() const override { return &state_; }

    // Each shot is a binary search over the running Born sums instead of a walk over the
    // amplitudes; the table is built on the first call of two or more shots and kept. Without room
    // for it the shots are walked one by one, which draws the same indices.
    std::vector<std::uint8_t> sample_many(std::mt19937& engine, std::size_t shots) const override {
        const internal::BornTable* table = shots > 1 ? born_table() : nullptr;
        if (table == nullptr) return Simulation::sample_many(engine, shots);
        const std::size_t width = measurements_.n_clbits;
        std::vector<std::uint8_t> rows = internal::shot_table(shots, width);
        std::uint8_t* row = rows.data();
        draw_indices(*table, engine, shots, [&](std::size_t index) {
            for (const auto& [qubit, clbit] : measurements_.pairs)
                row[clbit] = static_cast<std::uint8_t>((index >> qubit) & 1u);
            row += width;
        });
        return rows;
    }

    // The draws of sample_many, each index packed straight into its key. When every classical
    // bit is written by the qubit of the same number, the key is the index under a mask.
    std::vector<std::uint64_t> sample_keys(std::mt19937& engine, std::size_t shots) const override {
        const internal::BornTable* table = shots > 1 ? born_table() : nullptr;
        if (table == nullptr || measurements_.n_clbits > 64) return Simulation::sample_keys(engine, shots);
        std::vector<std::uint64_t> keys(shots);
        std::uint64_t* key = keys.data();
        const std::vector<std::pair<std::size_t, std::size_t>> writes = last_writes();
        std::uint64_t mask = 0;
        bool same_numbers = true;
        for (const auto& [qubit, clbit] : writes) {
            mask |= std::uint64_t{1} << clbit;
            same_numbers = same_numbers && qubit == clbit;
        }
        if (same_numbers) {
            draw_indices(*table, engine, shots, [&](std::size_t index) { *key++ = index & mask; });
        } else {
            draw_indices(*table, engine, shots, [&](std::size_t index) {
                std::uint64_t packed = 0;
                for (const auto& [qubit, clbit] : writes) packed |= std::uint64_t{(index >> qubit) & 1u} << clbit;
                *key++ = packed;
            });
        }
        return keys;
    }

private:
    // `shots` indices drawn as successive measure() calls would draw them, handed to emit in order.
    template <typename Emit>
    static void draw_indices(const internal::BornTable& table, std::mt19937& engine, std::size_t shots,
                             Emit emit) {
        constexpr std::size_t batch = 256;
        double draws[batch];
        std::size_t indices[batch];
        for (std::size_t done = 0; done < shots;) {
            const std::size_t n = std::min(batch, shots - done);
            for (std::size_t j = 0; j < n; ++j) draws[j] = internal::unit_draw(engine);
            table.find_many(draws, indices, n);
            for (std::size_t j = 0; j < n; ++j) emit(indices[j]);
            done += n;
        }
    }

    // The pair that last writes each classical bit (a later pair overwrites an earlier one), in
    // classical-bit order.
    std::vector<std::pair<std::size_t, std::size_t>> last_writes() const {
        std::vector<std::pair<std::size_t, std::size_t>> writes;
        std::vector<std::size_t> writer(measurements_.n_clbits, measurements_.pairs.size());
        for (std::size_t i = 0; i < measurements_.pairs.size(); ++i) writer[measurements_.pairs[i].second] = i;
        for (const std::size_t i : writer)
            if (i < measurements_.pairs.size()) writes.push_back(measurements_.pairs[i]);
        return writes;
    }

    // Built at most once, whichever thread asks first; null when there was no room for it.
    const internal::BornTable* born_table() const {
        std::call_once(table_once_, [this] {
            if (!internal::BornTable::fits_in_memory(state_.size())) return;
            try {
                table_ = std::make_unique<const internal::BornTable>(state_);
            } catch (const std::bad_alloc&) {
                table_.reset();
            }
        });
        return table_.get();
    }

    State state_;
    MeasurementList measurements_;
    mutable std::once_flag table_once_;
    mutable std::unique_ptr<const internal::BornTable> table_;
};

}  // namespace

State run(const Circuit& circuit) { return run(circuit, RunOptions{}); }

State run(const Circuit& circuit, const RunOptions& options) {
    State state = zero_state(circuit.n_qubits(), options.precision);
    const internal::Program program = internal::lower_single_state(circuit);
    internal::require_sound(program, "vorn: ", internal::Measurements::ignored);
    internal::run_program(state, program, nullptr, options, true);
    return state;
}

// Only the circuit's own records: a block carries no mapping of classical bits, so measurements
// inside blocks are not listed.
MeasurementList collect_measurements(const Circuit& circuit) {
    internal::Program program = internal::lower_for_simulation(circuit);
    internal::require_sound_measurements(program);
    return MeasurementList{program.n_clbits, std::move(program.measurements)};
}

namespace internal {

// The measurement pairs are checked before the (possibly large) run, so a circuit that cannot be
// sampled is refused without simulating it.
std::unique_ptr<Simulation> statevector_backend(Program&& program, const RunOptions& options) {
    require_sound_measurements(program);
    MeasurementList measurements{program.n_clbits, std::move(program.measurements)};
    require_clbits_in_register(measurements);
    State state = zero_state(program.n_qubits, options.precision);
    require_sound(program, "vorn: ", Measurements::ignored);
    run_program(state, program, nullptr, options, true);
    return std::make_unique<StateVectorSimulation>(std::move(state), std::move(measurements));
}

std::unique_ptr<Simulation> statevector_of_state(State state, const Program& program) {
    require_sound_measurements(program);
    MeasurementList measurements{program.n_clbits, program.measurements};
    require_clbits_in_register(measurements);
    return std::make_unique<StateVectorSimulation>(std::move(state), std::move(measurements));
}

}  // namespace internal

std::unique_ptr<Simulation> make_statevector_simulation(const Circuit& circuit) {
    return make_statevector_simulation(circuit, RunOptions{});
}

std::unique_ptr<Simulation> make_statevector_simulation(const Circuit& circuit, const RunOptions& options) {
    return internal::statevector_backend(internal::lower_single_state(circuit), options);
}

}  // namespace vorn
