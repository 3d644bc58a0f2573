#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "program/program.h"
#include "simulation/backends.h"
#include "simulation/clifford_kinds.h"
#include "simulation/messages.h"
#include "simulation/method_table.h"
#include "simulation/records.h"
#include "simulation/shots.h"
#include "stabilizer/clifford_walk.h"
#include "stabilizer/row_tableau.h"
#include "stabilizer/tableau.h"
#include "vorn/simulation.h"

namespace vorn {
namespace {

constexpr const char* kPrefix = "stabilizer backend: ";

class StabilizerSimulation final : public Simulation {
public:
    StabilizerSimulation(const internal::Tableau& tableau, MeasurementList measurements)
        : tableau_(tableau), measurements_(std::move(measurements)) {}

    std::string_view name() const override { return internal::simulation_name(Method::Stabilizer); }

    // Each shot measures on its own copy, so shots are independent and the object never changes.
    std::vector<int> sample(std::mt19937& engine) const override {
        internal::RowTableau t = tableau_;
        std::vector<int> outcome(t.n());
        std::vector<int> bits(measurements_.n_clbits, 0);
        shot(t, outcome, engine, bits.data());
        return bits;
    }

    // The shots of sample() one after another, each on the same scratch copy refreshed from the
    // tableau in place: no memory is allocated after the first shot.
    std::vector<std::uint8_t> sample_many(std::mt19937& engine, std::size_t shots) const override {
        const std::size_t width = measurements_.n_clbits;
        std::vector<std::uint8_t> table = internal::shot_table(shots, width);
        internal::RowTableau t;
        std::vector<int> outcome(tableau_.n());
        for (std::size_t k = 0; k < shots; ++k) {
            internal::poll_interrupt();
            t = tableau_;
            shot(t, outcome, engine, table.data() + k * width);
        }
        return table;
    }

    double expval(const std::string& pauli) const override { return internal::pauli_expval(tableau_, pauli); }

    std::size_t n_clbits() const override { return measurements_.n_clbits; }

private:
    // One shot on t, a fresh copy of the tableau: bits[clbit] for every measurement pair. A qubit
    // measured twice reads its cached outcome and draws nothing the second time.
    template <class Bit>
    void shot(internal::RowTableau& t, std::vector<int>& outcome, std::mt19937& engine, Bit* bits) const {
        std::fill(outcome.begin(), outcome.end(), -1);
        for (const auto& [qubit, clbit] : measurements_.pairs) {
            if (outcome[qubit] < 0) outcome[qubit] = internal::measure_qubit(t, qubit, engine);
            bits[clbit] = static_cast<Bit>(outcome[qubit]);
        }
    }

    // The evolved tableau by rows: every measurement and expectation value works on rows.
    internal::RowTableau tableau_;
    MeasurementList measurements_;
};

}  // namespace

namespace internal {
namespace {

bool is_clifford_instruction(const Instruction& instruction) {
    switch (instruction.op) {
        case Instruction::Op::gate:
            return is_clifford_gate(instruction.kind);
        case Instruction::Op::measure:
        case Instruction::Op::probe:
        case Instruction::Op::fence:
        case Instruction::Op::block_edge:
            return true;
        case Instruction::Op::reset:
        case Instruction::Op::condition:
        case Instruction::Op::channel:
        case Instruction::Op::readout:
            return false;
    }
    return false;
}

// A malformed record and a record the tableau cannot evolve are refused in circuit order.
void require_clifford(const Program& program) {
    std::size_t first = npos;  // the first record holding an instruction that is not Clifford
    for (std::size_t i = 0; i < program.size(); ++i) {
        if (is_clifford_instruction(program[i])) continue;
        first = static_cast<std::size_t>(
            std::upper_bound(program.record_start.begin(), program.record_start.end(), i) -
            program.record_start.begin() - 1);
        break;
    }
    if (program.refusal && program.refusal->record <= first)
        throw std::invalid_argument(program.refusal->message(kPrefix));
    if (first != npos || !program.traits.clifford) throw std::invalid_argument(non_clifford_message);
}

}  // namespace

// The measurements are collected (and checked) before the tableau evolves.
std::unique_ptr<Simulation> stabilizer_backend(Program&& program) {
    require_sound_measurements(program);
    MeasurementList measurements{program.n_clbits, std::move(program.measurements)};
    require_clbits_in_register(measurements);
    require_clifford(program);
    Tableau tableau(program.n_qubits);
    apply_clifford_gates(tableau, program.instructions, 0, program.size());
    return std::make_unique<StabilizerSimulation>(tableau, std::move(measurements));
}

}  // namespace internal

std::unique_ptr<Simulation> make_stabilizer_simulation(const Circuit& circuit) {
    return internal::stabilizer_backend(internal::lower_for_simulation(circuit));
}

}  // namespace vorn
