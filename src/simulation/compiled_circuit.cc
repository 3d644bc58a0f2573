/*
 * Lowers a circuit once into a program whose angle slots are held apart, then on each call fills
 * those slots from a parameter vector and runs the filled program from the zero state. With wide
 * fusion, the constructor also plans fusion once, on a copy whose slot angles are all 1.0. For
 * each slot it records whether that slot's instruction was diagonal at that angle. run_filled
 * reuses the stored plan only while every filled slot keeps that diagonality, and otherwise plans
 * again for the filled program.
 */
#include <array>
#include <complex>
#include <cstdint>
#include <iterator>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <vector>

#include "circuit/messages.h"
#include "program/program.h"
#include "simulation/backends.h"
#include "statevector/fused_runner.h"
#include "statevector/gate_matrix.h"
#include "statevector/wide_fusion.h"
#include "vorn/parameterized.h"

namespace vorn {

CompiledCircuit::CompiledCircuit(const Circuit& circuit, const RunOptions& options)
    : options_(options), parameters_(circuit.parameters()), n_qubits_(circuit.n_qubits()) {
    internal::Lowering lowering;
    lowering.from_zero = true;
    lowering.single_state = true;
    lowering.symbolic = true;
    internal::Program program = internal::lower(circuit, lowering);
    // Soundness is checked once here, with measurements ignored, so later fills only change angles
    // in a program already checked.
    internal::require_sound(program, "vorn: ", internal::Measurements::ignored);
    if (options.fusion == Fusion::Wide) {
        // The real angles are unknown until a run, so the plan is made with every slot angle set
        // to 1.0. Diagonality at those angles is recorded per slot, in slot order, for run_filled
        // to compare against.
        internal::Program placeholder = program;
        for (const internal::AngleSlot& slot : placeholder.slots)
            placeholder.instructions[slot.instruction].angles[slot.angle] = 1.0;
        plan_ = std::make_shared<const std::vector<internal::WideStep>>(
            internal::plan_wide(placeholder, options.block_qubits));
        for (const internal::AngleSlot& slot : placeholder.slots)
            planned_diagonal_.push_back(internal::has_diagonal_matrix(placeholder.instructions[slot.instruction]));
    }
    // Slots move out of the program and are cleared, so the stored program carries none and filled
    // reads them from slots_ instead.
    slots_ = std::make_shared<const std::vector<internal::AngleSlot>>(std::move(program.slots));
    program.slots.clear();
    program_ = std::make_shared<const internal::Program>(std::move(program));
}

State CompiledCircuit::run_filled(const internal::Program& program, bool calling_thread) const {
    const internal::LoopPolicy loops = calling_thread ? internal::LoopPolicy::inline_loop() : internal::LoopPolicy::pool();
    State state = zero_state(n_qubits_, options_.precision);
    // A plan exists only if wide fusion was chosen at construction; without one, the fusion option
    // picks run_wide or run_exact.
    if (!plan_) {
        if (options_.fusion == Fusion::Wide) {
            internal::run_wide(state, program, nullptr, options_, true, loops);
        } else {
            internal::run_exact(state, program, nullptr, loops);
        }
        return state;
    }
    // If any filled angle changes its instruction's diagonality from the placeholder's, the stored
    // plan may not fit, so run_wide plans afresh for this program.
    for (std::size_t k = 0; k < slots_->size(); ++k) {
        const internal::Instruction& instruction = program.instructions[(*slots_)[k].instruction];
        if (internal::has_diagonal_matrix(instruction) != planned_diagonal_[k]) {
            internal::run_wide(state, program, nullptr, options_, true, loops);  // plans again
            return state;
        }
    }
    internal::run_plan(state, program, *plan_, nullptr, true, internal::wide_chunk_qubits, loops);
    return state;
}

std::uint64_t CompiledCircuit::state_bytes() const {
    const std::uint64_t amplitude =
        options_.precision == Precision::Single ? sizeof(std::complex<float>) : sizeof(std::complex<double>);
    // 2^n amplitudes times the amplitude size; e.g. 3 qubits in double precision gives 16 << 3 =
    // 128 bytes.
    return amplitude << n_qubits_;
}

internal::Program CompiledCircuit::filled(const std::vector<double>& values) const {
    // The value count must equal the parameter count exactly; otherwise it throws before the
    // program is copied.
    if (values.size() != parameters_.size())
        throw std::invalid_argument(internal::assign_count_message(parameters_.size(), values.size()));
    internal::Program program = *program_;
    // A slot's parameter values are gathered into this 16-entry buffer, or into `more` (reused
    // across slots) when a slot reads more than 16.
    double gathered[16];
    std::vector<double> more;
    for (const internal::AngleSlot& slot : *slots_) {
        const std::size_t n = slot.parameters.size();
        double* at = gathered;
        if (n > std::size(gathered)) {
            more.resize(n);
            at = more.data();
        }
        for (std::size_t t = 0; t < n; ++t) at[t] = values[slot.parameters[t]];
        program.instructions[slot.instruction].angles[slot.angle] =
            evaluate_affine(slot.constant, slot.coefficients.data(), at, n);
    }
    return program;
}

State CompiledCircuit::run(const std::vector<double>& values) const { return run_filled(filled(values)); }

std::unique_ptr<Simulation> CompiledCircuit::simulate(const std::vector<double>& values) const {
    // The filled program is kept so that statevector_of_state receives the same program that
    // produced the state.
    const internal::Program program = filled(values);
    return internal::statevector_of_state(run_filled(program), program);
}

double CompiledCircuit::expval(const Hamiltonian& hamiltonian, const std::vector<double>& values) const {
    return vorn::expval(run(values), hamiltonian);
}

}  // namespace vorn
