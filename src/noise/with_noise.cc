#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "circuit/condition.h"
#include "circuit/expansion.h"
#include "circuit/gate_catalog.h"
#include "circuit/gate_shape.h"
#include "noise/channel_record.h"
#include "vorn/noise.h"

namespace vorn {
namespace {

constexpr const char* prefix = "vorn: ";

// Copies `source` into `out` with every block inlined through `map` (source qubit i is out qubit
// map[i]) and the model's records after each gate and measurement. The model names the circuit's
// own qubits, so `global` maps source qubits to those; inside a conditioned operation `out` is the
// operation's own circuit and `map` its local numbering, while `global` still reaches the top.
class Noisy {
public:
    explicit Noisy(const NoiseModel& model) : model_(model) {}

    void copy(const Circuit& source, const std::vector<std::size_t>& map,
              const std::vector<std::size_t>& global, Circuit& out, bool top) {
        open_.push_back(&source);
        for (const DagNode& node : source.dag().nodes) copy(node.gate, map, global, out, top);
        open_.pop_back();
    }

private:
    void copy(const Gate& gate, const std::vector<std::size_t>& map, const std::vector<std::size_t>& global,
              Circuit& out, bool top) {
        // An unknown kind (only a cast makes one) is copied as it stands, like a gate.
        const internal::GateInfo* row = internal::gate_info(gate.kind);
        switch (row == nullptr ? internal::RecordType::gate : row->type) {
            case internal::RecordType::block: {
                internal::require_sound_block(prefix, gate, open_);
                copy(*gate.sub, internal::block_map(gate, map), internal::block_map(gate, global), out,
                     false);
                return;
            }
            case internal::RecordType::conditioned: {
                internal::require_sound_conditioned(prefix, gate);
                Circuit operation(gate.sub->n_qubits());
                operation.declare_clbits(gate.sub->n_clbits());
                copy(*gate.sub, internal::identity_map(gate.sub->n_qubits()),
                     internal::block_map(gate, global), operation, top);
                Gate record = gate;
                record.qubits = mapped(gate, map, gate.sub->n_qubits());
                record.sub = std::make_shared<const Circuit>(std::move(operation));
                out.add(std::move(record));
                return;
            }
            case internal::RecordType::measure: {
                internal::require_gate_shape(prefix, gate);
                // A measurement inside a block writes no classical bit and reads nothing.
                if (!top) return;
                Gate record = gate;
                record.qubits = {map[gate.qubits[0]]};
                out.add(record);
                const ReadoutError* error = model_.readout_error_for(global[gate.qubits[0]]);
                if (error != nullptr) out.readout_error(*error, record.qubits[0], gate.clbit);
                return;
            }
            case internal::RecordType::barrier:
            case internal::RecordType::probe: {
                Gate record = gate;
                for (std::size_t& q : record.qubits) q = map[q];
                out.add(std::move(record));
                return;
            }
            // Gates, resets and noise records are copied with the model's channels after them.
            case internal::RecordType::gate:
            case internal::RecordType::reset:
            case internal::RecordType::noise:
            case internal::RecordType::readout_error:
                break;
        }
        internal::require_gate_shape(prefix, gate);
        const std::size_t used =
            gate.kind == GateKind::noise ? gate.qubits.size() : internal::gate_shape(gate.kind).n_qubits;
        Gate record = gate;
        record.qubits = mapped(gate, map, used);
        out.add(record);
        if (gate.kind == GateKind::noise || gate.kind == GateKind::readout_error) return;
        std::vector<std::size_t> on;
        for (std::size_t i = 0; i < used; ++i) on.push_back(global[gate.qubits[i]]);
        for (const Channel* channel : model_.channels_after(gate.kind, on))
            out.noise(*channel, record.qubits);
    }

    static std::vector<std::size_t> mapped(const Gate& gate, const std::vector<std::size_t>& map,
                                           std::size_t used) {
        std::vector<std::size_t> qubits(used);
        for (std::size_t i = 0; i < used; ++i) qubits[i] = map[gate.qubits[i]];
        return qubits;
    }

    const NoiseModel& model_;
    std::vector<const Circuit*> open_;
};

}  // namespace

Circuit with_noise(const Circuit& circuit, const NoiseModel& model) {
    internal::require_expandable(circuit, prefix);
    Circuit out(circuit.n_qubits(), circuit.name());
    out.declare_clbits(circuit.n_clbits());
    out.set_measurements_collapse(circuit.measurements_collapse());
    const std::vector<std::size_t> identity = internal::identity_map(circuit.n_qubits());
    Noisy(model).copy(circuit, identity, identity, out, true);
    return out;
}

}  // namespace vorn
