/*
 * Lowers a circuit into a DensityProgram for the density-matrix method. RecordWalk drives a
 * DensitySink, whose callbacks append one DensityStep per record, with each gate's qubits
 * translated through the walk's qubit map. Unless `in_place` is set, measure and readout steps go
 * straight to the tail. lower_for_density then moves the trailing run of reads, as long as no
 * conditioned operation still covers them, to the front of the tail, and checks every classical
 * bit against the register.
 */
#include "density/density_program.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "simulation/record_walk.h"

namespace vorn::internal {
namespace {

std::vector<std::vector<std::complex<double>>> reset_kraus() {
    // |0><0| and |0><1|: the qubit ends in |0> whatever it held, and nothing else changes.
    return {{1.0, 0.0, 0.0, 0.0}, {0.0, 1.0, 0.0, 0.0}};
}

// Builds the density steps of the records RecordWalk hands over.
class DensitySink {
public:
    DensitySink(DensityProgram& program, bool in_place) : program_(program), in_place_(in_place) {}

    std::vector<DensityStep>& steps() { return program_.steps; }

    // Only the first info.n_qubits operands are read, and each is renumbered through `map` (the
    // identity at top level).
    void unitary(const Gate& gate, const GateInfo& info, const std::vector<std::size_t>& map) {
        DensityStep step;
        step.op = DensityStep::Op::unitary;
        for (std::size_t i = 0; i < info.n_qubits; ++i) step.qubits.push_back(map[gate.qubits[i]]);
        step.matrix = catalog_matrix(gate);
        program_.steps.push_back(std::move(step));
    }

    // With `in_place` the read stays in `steps`, so it may be moved to the tail later only if it
    // is trailing.
    void measure(const Gate& gate, const std::vector<std::size_t>& map) {
        DensityStep step;
        step.op = DensityStep::Op::measure;
        step.qubits = {map[gate.qubits[0]]};
        step.clbit = gate.clbit;
        (in_place_ ? program_.steps : program_.tail).push_back(std::move(step));
    }

    void reset(const Gate& gate, const std::vector<std::size_t>& map) {
        DensityStep step;
        step.op = DensityStep::Op::reset;
        step.qubits = {map[gate.qubits[0]]};
        step.kraus = reset_kraus();
        program_.steps.push_back(std::move(step));
    }

    void channel(const Gate& gate, const Channel& channel, const std::vector<std::size_t>& map) {
        DensityStep step;
        step.op = DensityStep::Op::channel;
        for (std::size_t i = 0; i < channel.n_qubits(); ++i) step.qubits.push_back(map[gate.qubits[i]]);
        step.kraus = channel.kraus_matrices();
        program_.steps.push_back(std::move(step));
    }

    // A readout error touches no qubit, so `qubits` stays empty and the map goes unused.
    void readout(const Gate& gate, const ReadoutError& error, const std::vector<std::size_t>&) {
        DensityStep step;
        step.op = DensityStep::Op::readout;
        step.clbit = gate.clbit;
        step.p1_given0 = error.p1_given0;
        step.p0_given1 = error.p0_given1;
        (in_place_ ? program_.steps : program_.tail).push_back(std::move(step));
    }

private:
    DensityProgram& program_;
    bool in_place_;
};

bool is_read(const DensityStep& step) {
    return step.op == DensityStep::Op::measure || step.op == DensityStep::Op::readout;
}

}  // namespace

DensityProgram lower_for_density(const Circuit& circuit, bool in_place) {
    DensityProgram program;
    program.n_qubits = circuit.n_qubits();
    program.n_clbits = circuit.n_clbits();
    DensitySink sink(program, in_place);
    // The identity map means top-level qubits keep their own numbers.
    RecordWalk<DensitySink>(sink).walk(circuit, identity_map(circuit.n_qubits()), true);
    // Reads that no quantum step follows only need the final diagonal. A read inside a conditioned
    // operation stays a step, as the condition decides whether it happens.
    std::size_t first_read = program.steps.size();
    while (first_read > 0 && is_read(program.steps[first_read - 1])) --first_read;
    // Example: steps [U, C(skip 1), M]. The backward scan gives first_read 2, and the condition at
    // index 1 raises it to 1 + 1 + 1 = 3, so M stays a step and nothing moves.
    for (std::size_t i = 0; i < program.steps.size(); ++i) {
        if (program.steps[i].op == DensityStep::Op::condition)
            first_read = std::max(first_read, i + program.steps[i].skip + 1);
    }
    // The moved reads go before the ones the sink already sent to the tail, and the resize then
    // drops them from `steps`.
    program.tail.insert(program.tail.begin(), program.steps.begin() + static_cast<std::ptrdiff_t>(first_read),
                        program.steps.end());
    program.steps.resize(first_read);
    // Both lists are checked, so a bad classical bit is refused wherever its step ended up.
    for (const DensityStep& step : program.steps) require_in_register(step, program.n_clbits);
    for (const DensityStep& step : program.tail) require_in_register(step, program.n_clbits);
    return program;
}

}  // namespace vorn::internal
