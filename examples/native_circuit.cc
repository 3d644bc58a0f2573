// A native program using the library through the shared object that is also the Python module:
// it builds a circuit holding a composite block, expands the block, lists and draws both, and
// checks that both reach the same state.
#include <algorithm>
#include <complex>
#include <cstddef>
#include <iostream>
#include <string>
#include <vector>

#include "vorn/vorn.h"

namespace {

std::string index_list(const std::vector<std::size_t>& values) {
    std::string text;
    for (std::size_t v : values) text += (text.empty() ? "" : ", ") + std::to_string(v);
    return "[" + text + "]";
}

// One line per gate: its node index, kind, qubits, the extra fields its kind uses, and the
// nodes it depends on.
void list_gates(const vorn::Circuit& circuit) {
    std::cout << "circuit '" << circuit.name() << "': " << circuit.n_qubits() << " qubits, "
              << circuit.n_clbits() << " classical bits, " << circuit.dag().nodes.size() << " gates\n";
    const std::vector<vorn::DagNode>& nodes = circuit.dag().nodes;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const vorn::Gate& gate = nodes[i].gate;
        std::cout << "  " << i << ": " << vorn::kind_name(gate.kind) << " on qubits "
                  << index_list(gate.qubits);
        if (!gate.params.empty()) {
            std::cout << " angles";
            for (double angle : gate.params) std::cout << ' ' << angle;
        }
        if (gate.kind == vorn::GateKind::measure) std::cout << " -> bit " << gate.clbit;
        if (gate.kind == vorn::GateKind::block) {
            std::cout << " '" << gate.label << "' holding " << gate.sub->dag().nodes.size() << " gates";
        }
        if (gate.kind == vorn::GateKind::probe) std::cout << " '" << gate.label << "'";
        std::cout << ", after " << index_list(nodes[i].preds) << "\n";
    }
}

}  // namespace

int main() {
    vorn::Circuit bell(2, "bell");
    bell.h(0);
    bell.cx(0, 1);

    vorn::Circuit circuit(3, "demo");
    circuit.x(1);
    circuit.append(bell, {2, 0}, "");
    circuit.rz(1, 0.25);
    circuit.cz(0, 1);
    circuit.probe();
    circuit.measure_all();

    list_gates(circuit);
    std::cout << "\n" << circuit.print();

    const vorn::Circuit flat = circuit.decompose();
    std::cout << "\nafter decompose:\n";
    list_gates(flat);
    std::cout << "\n" << flat.print();

    // Measurements do not collapse the state: the run ends in the state just before them.
    const vorn::State state = vorn::run(circuit);
    std::cout << "\nfinal state:\n" << state.print();
    const vorn::State flat_state = vorn::run(flat);
    double largest_difference = 0.0;
    for (std::size_t i = 0; i < state.amplitudes.size(); ++i) {
        largest_difference =
            std::max(largest_difference, std::abs(state.amplitudes[i] - flat_state.amplitudes[i]));
    }
    std::cout << "largest amplitude difference to the decomposed circuit: " << largest_difference << "\n";
    return largest_difference < 1e-12 ? 0 : 1;
}
