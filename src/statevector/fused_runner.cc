#include "statevector/fused_runner.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "statevector/gate_matrix.h"
#include "statevector/kernels.h"
#include "statevector/program.h"
#include "statevector/wide_fusion.h"
#include "vorn/statevector.h"

namespace vorn {
namespace {

using internal::Amplitude;

using internal::Instruction;

// Consecutive gates that stay on the qubits of the group's first gate, applied as one pass.
class FusionGroup {
public:
    FusionGroup(State& state, internal::LoopPolicy loops) : state_(state), loops_(loops) {}

    // Appends the gate, flushing first when it leaves the group's qubits.
    void add(const Instruction& gate) {
        if (ops_.empty()) {
            qubits_.assign(gate.qubits.begin(), gate.qubits.end());
        } else if (!covers(gate.qubits)) {
            flush();
            qubits_.assign(gate.qubits.begin(), gate.qubits.end());
        }
        ops_.push_back(&gate);
    }

    void flush() {
        if (ops_.size() == 1) {
            // A lone gate keeps its own kernel.
            internal::apply_kind(state_, ops_[0]->kind, ops_[0]->angles.data(), ops_[0]->qubits.data(),
                                 loops_);
        } else if (!ops_.empty() && !qubits_.empty()) {
            apply_fused();
        }
        ops_.clear();
        qubits_.clear();
    }

private:
    bool covers(const internal::QubitList& translated) const {
        for (std::size_t q : translated) {
            if (std::find(qubits_.begin(), qubits_.end(), q) == qubits_.end()) return false;
        }
        return true;
    }

    // Local bit m of the group stands for qubits_[m]; the matrix is found column by column by
    // running the pending gates on each basis state of a small local state.
    void apply_fused() {
        const std::size_t k = qubits_.size();
        const std::size_t dim = std::size_t{1} << k;
        std::vector<std::vector<std::size_t>> local(ops_.size());
        for (std::size_t g = 0; g < ops_.size(); ++g) {
            for (std::size_t q : ops_[g]->qubits) {
                local[g].push_back(
                    static_cast<std::size_t>(std::find(qubits_.begin(), qubits_.end(), q) - qubits_.begin()));
            }
        }
        const std::vector<Amplitude> matrix = internal::matrix_by_columns(dim, [&](State& column) {
            for (std::size_t g = 0; g < ops_.size(); ++g) {
                internal::apply_kind(column, ops_[g]->kind, ops_[g]->angles.data(), local[g].data(),
                                     internal::LoopPolicy::inline_loop());
            }
        });
        if (k == 1) {
            internal::apply_single(state_, qubits_[0], matrix[0], matrix[1], matrix[2], matrix[3], loops_);
        } else {
            internal::apply_matrix(state_, qubits_, matrix, loops_);
        }
    }

    State& state_;
    const internal::LoopPolicy loops_;
    std::vector<std::size_t> qubits_;
    std::vector<const Instruction*> ops_;  // the pending gates, their qubits already the state's
};

}  // namespace

namespace internal {

// Gates go to the group; everything else closes it.
void run_exact(State& state, const Instruction* first, const Instruction* last, ProbeList* probes,
               LoopPolicy loops) {
    FusionGroup group(state, loops);
    for (const Instruction* instruction = first; instruction != last; ++instruction) {
        poll_interrupt();
        switch (instruction->op) {
            case Instruction::Op::gate:
                group.add(*instruction);
                continue;
            case Instruction::Op::probe:
                group.flush();
                if (probes != nullptr) {
                    require_state_memory(state_qubit_count(state), state.precision);
                    probes->emplace_back(instruction->label, state);
                }
                continue;
            case Instruction::Op::measure:
            case Instruction::Op::fence:
            case Instruction::Op::block_edge:
            case Instruction::Op::reset:
            case Instruction::Op::condition:
            case Instruction::Op::channel:
            case Instruction::Op::readout:
                group.flush();
                continue;
        }
    }
    group.flush();
}

void run_exact(State& state, const Program& program, ProbeList* probes, LoopPolicy loops) {
    run_exact(state, program.instructions.data(), program.instructions.data() + program.size(), probes,
              loops);
}

void run_program(State& state, const Program& program, ProbeList* probes, const RunOptions& options,
                 bool from_zero) {
    switch (options.fusion) {
        case Fusion::Exact:
            run_exact(state, program, probes);
            return;
        case Fusion::Wide:
            run_wide(state, program, probes, options, from_zero);
            return;
    }
    throw std::invalid_argument("vorn: unknown fusion mode");
}

}  // namespace internal

void apply_circuit(State& state, const Circuit& circuit, const std::vector<std::size_t>& qubit_map,
                   ProbeList* probes) {
    apply_circuit(state, circuit, qubit_map, probes, RunOptions{});
}

// The whole circuit, blocks included, is lowered (and so checked) before the state is touched, so a
// refused run changes neither the state nor the probe list.
void apply_circuit(State& state, const Circuit& circuit, const std::vector<std::size_t>& qubit_map,
                   ProbeList* probes, const RunOptions& options) {
    const std::size_t n_qubits = internal::state_qubit_count(state);
    internal::run_program(state, internal::lower(circuit, qubit_map, n_qubits), probes, options, false);
}

}  // namespace vorn
