#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "circuit/gate_shape.h"
#include "simulation/clifford_kinds.h"
#include "simulation/messages.h"
#include "simulation/records.h"
#include "simulation/row_tableau.h"
#include "simulation/shots.h"
#include "simulation/tableau.h"
#include "vorn/simulation.h"

namespace vorn {
namespace {

constexpr const char* kPrefix = "stabilizer backend: ";

// Evolves the tableau through the circuit's records in order; circuit qubit j is tableau qubit
// qubit_map[j]. Hand-built records that would be read past their qubit list, a block without a
// sub-circuit and a block that (through a hand-made cycle) contains itself are refused rather than
// followed; `open` holds the circuits being walked.
void apply_clifford(internal::Tableau& t, const Circuit& circuit, const std::vector<std::size_t>& qubit_map,
                    std::vector<const Circuit*>& open) {
    open.push_back(&circuit);
    for (const DagNode& node : circuit.dag().nodes) {
        internal::poll_interrupt();
        const Gate& gate = node.gate;
        if (internal::leaves_state_alone(gate.kind)) continue;
        if (gate.kind == GateKind::block) {
            internal::require_sound_block(kPrefix, gate, open);
            apply_clifford(t, *gate.sub, internal::block_map(gate, qubit_map), open);
            continue;
        }
        if (!internal::is_clifford_gate(gate.kind))
            throw std::invalid_argument(internal::non_clifford_message);
        internal::require_gate_shape(kPrefix, gate);
        const std::size_t a = qubit_map[gate.qubits[0]];
        const std::size_t b = gate.qubits.size() > 1 ? qubit_map[gate.qubits[1]] : 0;
        switch (gate.kind) {
            case GateKind::h:
                internal::apply_h(t, a);
                break;
            case GateKind::x:
                internal::apply_x(t, a);
                break;
            case GateKind::y:
                internal::apply_y(t, a);
                break;
            case GateKind::z:
                internal::apply_z(t, a);
                break;
            case GateKind::s:
                internal::apply_s(t, a);
                break;
            case GateKind::sdg:
                internal::apply_sdg(t, a);
                break;
            case GateKind::cx:
                internal::apply_cx(t, a, b);
                break;
            case GateKind::cy:
                internal::apply_cy(t, a, b);
                break;
            case GateKind::cz:
                internal::apply_cz(t, a, b);
                break;
            case GateKind::swap:
                internal::apply_swap(t, a, b);
                break;
            case GateKind::id:
                break;
            // sx is h s h up to a global phase, which a tableau does not keep; sxdg likewise.
            case GateKind::sx:
                internal::apply_h(t, a);
                internal::apply_s(t, a);
                internal::apply_h(t, a);
                break;
            case GateKind::sxdg:
                internal::apply_h(t, a);
                internal::apply_sdg(t, a);
                internal::apply_h(t, a);
                break;
            // Refused above by is_clifford_gate, or not gates at all.
            case GateKind::t:
            case GateKind::tdg:
            case GateKind::rx:
            case GateKind::ry:
            case GateKind::rz:
            case GateKind::u:
            case GateKind::ch:
            case GateKind::crx:
            case GateKind::cry:
            case GateKind::crz:
            case GateKind::cu:
            case GateKind::cp:
            case GateKind::ccx:
            case GateKind::cswap:
            case GateKind::measure:
            case GateKind::barrier:
            case GateKind::block:
            case GateKind::probe:
            case GateKind::reset:
            case GateKind::conditioned:
            case GateKind::rxx:
            case GateKind::rzz:
            case GateKind::csx:
            case GateKind::cu4:
            case GateKind::rccx:
            case GateKind::rc3x:
            case GateKind::c3x:
            case GateKind::c3sqrtx:
            case GateKind::c4x:
                throw std::invalid_argument(internal::non_clifford_message);
        }
    }
    open.pop_back();
}

class StabilizerSimulation final : public Simulation {
public:
    StabilizerSimulation(const internal::Tableau& tableau, MeasurementList measurements)
        : tableau_(tableau), measurements_(std::move(measurements)) {}

    std::string_view name() const override { return "stabilizer"; }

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

std::unique_ptr<Simulation> make_stabilizer_simulation(const Circuit& circuit) {
    const std::size_t n = circuit.n_qubits();
    internal::Tableau tableau(n);
    MeasurementList measurements = collect_measurements(circuit);
    internal::require_clbits_in_register(measurements);
    std::vector<std::size_t> identity(n);
    for (std::size_t q = 0; q < n; ++q) identity[q] = q;
    std::vector<const Circuit*> open;
    apply_clifford(tableau, circuit, identity, open);
    return std::make_unique<StabilizerSimulation>(tableau, std::move(measurements));
}

}  // namespace vorn
