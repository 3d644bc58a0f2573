#include <cstddef>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "circuit/messages.h"
#include "vorn/circuit.h"

// The circuit's list of parameters and binding them to numbers. The list is kept as records are
// added (every record passes through Circuit::add), so asking for it costs nothing and the check
// that one name means one parameter happens where the clash is made.
namespace vorn {
namespace {

// The value of one expression under a lookup that may not know every parameter: the bound part
// goes through evaluate_affine, so a fully bound angle is the very number a compiled simulation
// computes; a partly bound one keeps the free terms and folds the bound ones into the constant.
class Binder {
public:
    explicit Binder(std::unordered_map<std::uint64_t, double> values) : values_(std::move(values)) {}

    Circuit bind(const Circuit& circuit) {
        Circuit result(circuit.n_qubits(), circuit.name());
        result.declare_clbits(circuit.n_clbits());
        result.set_measurements_collapse(circuit.measurements_collapse());
        for (const DagNode& node : circuit.dag().nodes) result.add(bind(node.gate));
        return result;
    }

private:
    Gate bind(const Gate& gate) {
        Gate out = gate;
        if (gate.sub && !gate.sub->parameters().empty()) out.sub = bound_sub(gate.sub);
        if (!gate.symbolic()) return out;
        bool still_symbolic = false;
        for (std::size_t i = 0; i < gate.angle_exprs.size(); ++i) {
            AngleExpr& expr = out.angle_exprs[i];
            expr = bind(expr);
            out.params[i] = expr.constant;
            still_symbolic = still_symbolic || !expr.is_constant();
        }
        if (!still_symbolic) out.angle_exprs.clear();
        return out;
    }

    AngleExpr bind(const AngleExpr& expr) {
        std::vector<double> coefficients, values;
        AngleExpr free;
        for (const AngleTerm& term : expr.terms) {
            const auto found = values_.find(term.parameter.id);
            if (found == values_.end()) {
                free.terms.push_back(term);
            } else {
                coefficients.push_back(term.coefficient);
                values.push_back(found->second);
            }
        }
        if (free.terms.empty()) {
            return AngleExpr(evaluate_affine(expr.constant, coefficients.data(), values.data(), values.size()));
        }
        free.constant = evaluate_affine(expr.constant, coefficients.data(), values.data(), values.size());
        return free;
    }

    std::shared_ptr<const Circuit> bound_sub(const std::shared_ptr<const Circuit>& sub) {
        auto found = done_.find(sub.get());
        if (found != done_.end()) return found->second;
        auto result = std::make_shared<const Circuit>(bind(*sub));
        done_.emplace(sub.get(), result);
        return result;
    }

    std::unordered_map<std::uint64_t, double> values_;
    std::unordered_map<const Circuit*, std::shared_ptr<const Circuit>> done_;
};

}  // namespace

void Circuit::note_parameters(const Gate& gate) {
    if (!gate.symbolic() && (!gate.sub || gate.sub->parameters().empty())) return;
    const auto note = [this](const Parameter& parameter) {
        for (const Parameter& known : parameters_) {
            if (known.name != parameter.name) continue;
            if (known.id == parameter.id) return;
            throw std::invalid_argument(internal::parameter_name_clash_message(parameter.name));
        }
        parameters_.push_back(parameter);
    };
    // Checked in full before anything is noted, so a refused record leaves the list as it was.
    const std::vector<Parameter> before = parameters_;
    try {
        if (gate.sub)
            for (const Parameter& parameter : gate.sub->parameters()) note(parameter);
        for (const AngleExpr& expr : gate.angle_exprs)
            for (const AngleTerm& term : expr.terms) note(term.parameter);
    } catch (...) {
        parameters_ = before;
        throw;
    }
}

Circuit Circuit::assign(const std::vector<double>& values) const {
    if (values.size() != parameters_.size())
        throw std::invalid_argument(internal::assign_count_message(parameters_.size(), values.size()));
    std::unordered_map<std::uint64_t, double> by_id;
    for (std::size_t i = 0; i < values.size(); ++i) by_id[parameters_[i].id] = values[i];
    return Binder(std::move(by_id)).bind(*this);
}

Circuit Circuit::assign(const std::vector<std::pair<Parameter, double>>& values) const {
    std::unordered_map<std::uint64_t, double> by_id;
    for (const auto& [parameter, value] : values) {
        bool known = false;
        for (const Parameter& mine : parameters_) known = known || mine == parameter;
        if (!known) throw std::invalid_argument(internal::unknown_parameter_message(parameter.name));
        by_id[parameter.id] = value;
    }
    return Binder(std::move(by_id)).bind(*this);
}

}  // namespace vorn
