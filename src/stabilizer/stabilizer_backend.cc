#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "circuit/clifford_angles.h"
#include "program/program.h"
#include "simulation/backends.h"
#include "simulation/clifford_kinds.h"
#include "simulation/messages.h"
#include "simulation/method_table.h"
#include "simulation/records.h"
#include "simulation/shots.h"
#include "stabilizer/clifford_walk.h"
#include "stabilizer/measurement_forms.h"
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

    // The outcomes of a shot are the measurement forms' (see measurement_forms.h): the same shots,
    // bit for bit, as measuring every qubit on a copy of the tableau.
    std::vector<int> sample(std::mt19937& engine) const override {
        const internal::MeasurementForms& shots = forms();
        std::vector<int> bits(measurements_.n_clbits, 0);
        std::vector<std::uint64_t> random(shots.words());
        shots.shot(engine, bits.data(), random.data());
        return bits;
    }

    std::vector<std::uint8_t> sample_many(std::mt19937& engine, std::size_t shots) const override {
        const std::size_t width = measurements_.n_clbits;
        std::vector<std::uint8_t> table = internal::shot_table(shots, width);
        const internal::MeasurementForms& forms_of_shots = forms();
        std::vector<std::uint64_t> random(forms_of_shots.words());
        for (std::size_t k = 0; k < shots; ++k) {
            if (k % 64 == 0) internal::poll_interrupt();
            forms_of_shots.shot(engine, table.data() + k * width, random.data());
        }
        return table;
    }

    double expval(const std::string& pauli) const override { return internal::pauli_expval(tableau_, pauli); }

    std::size_t n_clbits() const override { return measurements_.n_clbits; }

private:
    // Found on the first shot, once, whatever the number of threads asking.
    const internal::MeasurementForms& forms() const {
        std::call_once(forms_once_, [&] {
            forms_ = std::make_unique<internal::MeasurementForms>(tableau_, measurements_.pairs);
        });
        return *forms_;
    }

    // The evolved tableau by rows: every measurement and expectation value works on rows.
    internal::RowTableau tableau_;
    MeasurementList measurements_;
    mutable std::once_flag forms_once_;
    mutable std::unique_ptr<internal::MeasurementForms> forms_;
};

}  // namespace

namespace internal {
namespace {

bool is_clifford_instruction(const Instruction& instruction, bool by_angle) {
    switch (instruction.op) {
        case Instruction::Op::gate:
            return is_clifford_gate(instruction.kind) ||
                   (by_angle && clifford_at_angles(instruction.kind, instruction.angles.data()));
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
        if (is_clifford_instruction(program[i], program.traits.by_angle)) continue;
        first = static_cast<std::size_t>(
            std::upper_bound(program.record_start.begin(), program.record_start.end(), i) -
            program.record_start.begin() - 1);
        break;
    }
    if (program.refusal && program.refusal->record <= first)
        throw std::invalid_argument(program.refusal->message(kPrefix));
    if (first != npos || !program.traits.tableau_whole()) throw std::invalid_argument(non_clifford_message);
}

}  // namespace

// The measurements are collected (and checked) before the tableau evolves.
std::unique_ptr<Simulation> stabilizer_backend(Program&& program) {
    require_sound_measurements(program);
    MeasurementList measurements{program.n_clbits, std::move(program.measurements)};
    require_clbits_in_register(measurements);
    require_clifford(program);
    Tableau tableau(program.n_qubits);
    apply_clifford_gates(tableau, program.instructions, 0, program.size(), program.traits.by_angle);
    return std::make_unique<StabilizerSimulation>(tableau, std::move(measurements));
}

}  // namespace internal

std::unique_ptr<Simulation> make_stabilizer_simulation(const Circuit& circuit) {
    return internal::stabilizer_backend(internal::lower_for_simulation(circuit));
}

}  // namespace vorn
