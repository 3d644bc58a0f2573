#include <cstddef>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "circuit/circuit_algebra.h"
#include "circuit/gate_catalog.h"
#include "circuit/messages.h"

namespace vorn::internal {
namespace {

// "_dg" marks an inverse, as Qiskit names them; inverting twice gives the name back.
std::string inverse_label(const std::string& label) {
    if (label.empty()) return label;
    const std::string mark = "_dg";
    if (label.size() > mark.size() && label.compare(label.size() - mark.size(), mark.size(), mark) == 0)
        return label.substr(0, label.size() - mark.size());
    return label + mark;
}

class Inverter {
public:
    Circuit invert(const Circuit& circuit) {
        Circuit result(circuit.n_qubits(), inverse_label(circuit.name()));
        result.declare_clbits(circuit.n_clbits());
        result.set_measurements_collapse(circuit.measurements_collapse());
        const std::vector<DagNode>& nodes = circuit.dag().nodes;
        for (std::size_t i = nodes.size(); i-- > 0;)
            for (Gate& gate : invert_record(nodes[i].gate, i)) result.add(std::move(gate));
        return result;
    }

private:
    // The records whose product is the inverse of `gate`. Every kind the catalog holds is its own
    // inverse (GateInfo::self_inverse), has a partner kind, negates its angles, or (csx, c3sqrtx and rc3x, whose fourth power
    // is the identity and whose matrices hold only 0, +-1, +-i and (1 +- i)/2) is undone exactly by
    // its own cube.
    std::vector<Gate> invert_record(const Gate& gate, std::size_t position) {
        Gate out = gate;
        std::vector<double>& p = out.params;
        std::vector<AngleExpr>& e = out.angle_exprs;
        const auto negate = [&](std::initializer_list<std::size_t> order) {
            std::vector<double> angles = p;
            std::vector<AngleExpr> exprs = e;
            std::size_t to = 0;
            for (const std::size_t from : order) {
                if (from < p.size() && to < p.size()) {
                    if (!e.empty()) exprs[to] = -e[from];
                    angles[to++] = -p[from];
                }
            }
            p = std::move(angles);
            e = std::move(exprs);
        };
        const GateInfo* row = gate_info(gate.kind);
        if (row != nullptr && row->type == RecordType::gate && row->self_inverse) return {out};
        switch (gate.kind) {
            case GateKind::barrier:
            case GateKind::probe:
                return {out};
            case GateKind::s:
                out.kind = GateKind::sdg;
                return {out};
            case GateKind::sdg:
                out.kind = GateKind::s;
                return {out};
            case GateKind::t:
                out.kind = GateKind::tdg;
                return {out};
            case GateKind::tdg:
                out.kind = GateKind::t;
                return {out};
            case GateKind::sx:
                out.kind = GateKind::sxdg;
                return {out};
            case GateKind::sxdg:
                out.kind = GateKind::sx;
                return {out};
            case GateKind::rx:
            case GateKind::ry:
            case GateKind::rz:
            case GateKind::crx:
            case GateKind::cry:
            case GateKind::crz:
            case GateKind::cp:
            case GateKind::rxx:
            case GateKind::rzz:
                negate({0});
                return {out};
            case GateKind::u:
            case GateKind::cu:
                negate({0, 2, 1});  // U(t, p, l)^-1 = U(-t, -l, -p)
                return {out};
            case GateKind::cu4:
                negate({0, 2, 1, 3});
                return {out};
            case GateKind::csx:
            case GateKind::c3sqrtx:
            case GateKind::rc3x:
                return {out, out, out};
            case GateKind::block:
                if (!gate.sub) throw std::invalid_argument(null_block_message("vorn: ", gate.label));
                out.sub = inverse_of(gate.sub, position);
                out.label = inverse_label(gate.label);
                return {out};
            case GateKind::measure:
            case GateKind::reset:
            case GateKind::conditioned:
            case GateKind::noise:
            case GateKind::readout_error:
                break;
            default:
                // The kinds the catalog marks self-inverse returned above; a kind with neither that
                // mark nor a rule here is refused rather than taken as its own inverse.
                break;
        }
        throw std::invalid_argument(no_inverse_message(position, std::string(kind_name(gate.kind))));
    }

    // A sub-circuit shared by several blocks is inverted once, and its inverse shared in turn. A
    // refusal inside it names the top-level record that holds it.
    std::shared_ptr<const Circuit> inverse_of(const std::shared_ptr<const Circuit>& sub, std::size_t position) {
        auto found = done_.find(sub.get());
        if (found != done_.end()) return found->second;
        std::shared_ptr<const Circuit> result;
        try {
            result = std::make_shared<const Circuit>(invert(*sub));
        } catch (const std::invalid_argument& refusal) {
            if (std::string(refusal.what()).rfind("vorn: inverse: record ", 0) != 0) throw;
            throw std::invalid_argument(no_inverse_message(position, first_refused_kind(*sub)));
        }
        done_.emplace(sub.get(), result);
        return result;
    }

    static std::string first_refused_kind(const Circuit& circuit) {
        for (const DagNode& node : circuit.dag().nodes) {
            const GateKind kind = node.gate.kind;
            if (kind == GateKind::measure || kind == GateKind::reset || kind == GateKind::conditioned ||
                kind == GateKind::noise || kind == GateKind::readout_error)
                return std::string(kind_name(kind));
            if (kind == GateKind::block && node.gate.sub) {
                std::string inner = first_refused_kind(*node.gate.sub);
                if (!inner.empty()) return inner;
            }
        }
        return {};
    }

    std::unordered_map<const Circuit*, std::shared_ptr<const Circuit>> done_;
};

}  // namespace

Circuit inverse(const Circuit& circuit) { return Inverter{}.invert(circuit); }

}  // namespace vorn::internal
