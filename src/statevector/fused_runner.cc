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

struct PendingGate {
    const Gate* gate;
    std::vector<std::size_t> qubits;  // translated, in the record's order
};

// Consecutive gates that stay on the qubits of the group's first gate, applied as one pass.
class FusionGroup {
public:
    FusionGroup(State& state, internal::LoopPolicy loops) : state_(state), loops_(loops) {}

    // Appends the gate, flushing first when it leaves the group's qubits.
    void add(const Gate& gate, std::vector<std::size_t> translated) {
        if (ops_.empty()) {
            qubits_ = translated;
        } else if (!covers(translated)) {
            flush();
            qubits_ = translated;
        }
        ops_.push_back({&gate, std::move(translated)});
    }

    void flush() {
        if (ops_.size() == 1) {
            // A lone gate keeps its own kernel.
            internal::apply_gate(state_, *ops_[0].gate, ops_[0].qubits.data(), loops_);
        } else if (!ops_.empty() && !qubits_.empty()) {
            apply_fused();
        }
        ops_.clear();
        qubits_.clear();
    }

private:
    bool covers(const std::vector<std::size_t>& translated) const {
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
            for (std::size_t q : ops_[g].qubits) {
                local[g].push_back(
                    static_cast<std::size_t>(std::find(qubits_.begin(), qubits_.end(), q) - qubits_.begin()));
            }
        }
        const std::vector<Amplitude> matrix = internal::matrix_by_columns(dim, [&](State& column) {
            for (std::size_t g = 0; g < ops_.size(); ++g) {
                internal::apply_gate(column, *ops_[g].gate, local[g].data(),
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
    std::vector<PendingGate> ops_;
};

}  // namespace

namespace internal {

void run_exact(State& state, const Program& program, ProbeList* probes, LoopPolicy loops) {
    FusionGroup group(state, loops);
    for (const Instruction& instruction : program) {
        poll_interrupt();
        if (instruction.op == Instruction::Op::gate) {
            group.add(*instruction.gate, instruction.qubits);
            continue;
        }
        group.flush();
        if (instruction.op == Instruction::Op::probe && probes != nullptr) {
            require_state_memory(state_qubit_count(state));
            probes->emplace_back(instruction.gate->label, state);
        }
    }
    group.flush();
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
    const internal::Program program = internal::lower(circuit, qubit_map, n_qubits);
    switch (options.fusion) {
        case Fusion::Exact:
            internal::run_exact(state, program, probes);
            return;
        case Fusion::Wide:
            internal::run_wide(state, program, probes, options);
            return;
    }
    throw std::invalid_argument("vorn: unknown fusion mode");
}

}  // namespace vorn
