#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "density/density_messages.h"
#include "density/density_steps.h"
#include "program/program.h"
#include "simulation/backends.h"
#include "simulation/engines.h"
#include "simulation/method_table.h"
#include "simulation/shots.h"
#include "vorn/simulation.h"

namespace vorn {
namespace {

using internal::Instruction;
using Op = Instruction::Op;
// One byte (0 or 1) per classical bit. A string rather than a vector of bytes: it orders the map
// keys the same way, and GCC 12 warns wrongly on the vector's three-way comparison.
using Register = std::string;
// The classical register carried exactly: every register value the shot can hold so far, with the
// unnormalised density matrix of the qubits given that value (its trace is the value's probability).
using Ensemble = std::map<Register, DensityMatrix>;
using Distribution = std::map<Register, double>;

// Branches less likely than this are dropped: far below any tolerance the method is checked to,
// and it keeps an outcome that rounding left barely possible from holding a density matrix.
constexpr double negligible = 1e-15;

double trace(const DensityMatrix& rho) {
    const std::size_t dim = std::size_t{1} << rho.n_qubits;
    double sum = 0.0;
    for (std::size_t i = 0; i < dim; ++i) sum += rho.entries[i * (dim + 1)].real();
    return sum;
}

void add_into(DensityMatrix& sum, const DensityMatrix& term) {
    for (std::size_t i = 0; i < sum.entries.size(); ++i) sum.entries[i] += term.entries[i];
}

void merge(Ensemble& into, Register key, DensityMatrix rho) {
    auto [at, inserted] = into.try_emplace(std::move(key), std::move(rho));
    if (!inserted) add_into(at->second, rho);
}

// Keeps the entries whose row and column both have bit q equal to `outcome`: P rho P.
DensityMatrix project(const DensityMatrix& rho, std::size_t q, int outcome) {
    internal::require_state_memory(2 * rho.n_qubits);
    DensityMatrix out = rho;
    const std::size_t row_bit = std::size_t{1} << q;
    const std::size_t column_bit = row_bit << rho.n_qubits;
    const std::size_t want = outcome == 1 ? row_bit | column_bit : 0;
    for (std::size_t i = 0; i < out.entries.size(); ++i) {
        if ((i & (row_bit | column_bit)) != want) out.entries[i] = 0.0;
    }
    return out;
}

// |0><0| and |0><1|: the qubit ends in |0> whatever it held, and nothing else changes.
const std::vector<std::vector<std::complex<double>>> reset_kraus = {{1.0, 0.0, 0.0, 0.0},
                                                                    {0.0, 1.0, 0.0, 0.0}};

class Runner {
public:
    explicit Runner(std::size_t n_qubits) : n_qubits_(n_qubits) {}

    // Carries every branch through steps [begin, end).
    void run(const std::vector<Instruction>& steps, std::size_t begin, std::size_t end, Ensemble& ensemble) {
        for (std::size_t s = begin; s < end; ++s) {
            internal::poll_interrupt();
            const Instruction& step = steps[s];
            switch (step.op) {
                case Op::gate: {
                    const std::vector<std::size_t> qubits = step.qubits.to_vector();
                    for (auto& [key, rho] : ensemble) apply_unitary(rho, qubits, step.matrix);
                    break;
                }
                case Op::channel: {
                    const std::vector<std::size_t> qubits = step.qubits.to_vector();
                    for (auto& [key, rho] : ensemble) apply_kraus(rho, qubits, step.channel->kraus_matrices());
                    break;
                }
                case Op::reset: {
                    const std::vector<std::size_t> qubits = step.qubits.to_vector();
                    for (auto& [key, rho] : ensemble) apply_kraus(rho, qubits, reset_kraus);
                    break;
                }
                case Op::measure:
                    ensemble = measure(std::move(ensemble), step);
                    break;
                case Op::readout:
                    ensemble = read_out(std::move(ensemble), step);
                    break;
                case Op::probe:  // not among the steps (see density_steps)
                case Op::fence:
                case Op::block_edge:
                    break;
                case Op::condition: {
                    Ensemble taken;
                    for (auto it = ensemble.begin(); it != ensemble.end();) {
                        if (holds(it->first, step)) {
                            taken.insert(ensemble.extract(it++));
                        } else {
                            ++it;
                        }
                    }
                    run(steps, s + 1, s + 1 + step.skip, taken);
                    for (auto& [key, rho] : taken) merge(ensemble, key, std::move(rho));
                    s += step.skip;
                    break;
                }
            }
        }
    }

private:
    static bool holds(const Register& reg, const Instruction& step) {
        for (std::size_t i = 0; i < step.bits.size(); ++i) {
            if (static_cast<std::uint64_t>(reg[step.bits[i]]) != ((step.value >> i) & 1u)) return false;
        }
        return true;
    }

    Ensemble measure(Ensemble ensemble, const Instruction& step) {
        Ensemble out;
        for (auto& [key, rho] : ensemble) {
            for (int outcome = 0; outcome < 2; ++outcome) {
                DensityMatrix part = project(rho, step.qubits[0], outcome);
                if (trace(part) <= negligible) continue;
                Register reg = key;
                reg[step.clbit] = static_cast<char>(outcome);
                merge(out, std::move(reg), std::move(part));
                require_room(out.size());
            }
        }
        return out;
    }

    Ensemble read_out(Ensemble ensemble, const Instruction& step) {
        Ensemble out;
        for (auto& [key, rho] : ensemble) {
            const double flip = key[step.clbit] == 0 ? step.weights[0] : step.weights[1];
            const double mass = trace(rho);
            if (flip * mass > negligible) {
                internal::require_state_memory(2 * n_qubits_);
                DensityMatrix flipped = rho;
                for (auto& entry : flipped.entries) entry *= flip;
                Register reg = key;
                reg[step.clbit] = static_cast<char>(reg[step.clbit] ^ 1);
                merge(out, std::move(reg), std::move(flipped));
            }
            if ((1.0 - flip) * mass > negligible) {
                for (auto& entry : rho.entries) entry *= 1.0 - flip;
                merge(out, key, std::move(rho));
            }
            require_room(out.size());
        }
        return out;
    }

    // Refuses an ensemble that would take more than half the memory the system reports available.
    void require_room(std::size_t branches) const {
        const std::uint64_t bytes = (std::uint64_t{16} << (2 * n_qubits_));
        if (branches < 2 || bytes < (std::uint64_t{16} << 20)) return;
        const auto available = internal::available_memory_bytes();
        if (available && branches * bytes > *available / 2)
            throw StateMemoryError(internal::density_branches_message(branches, n_qubits_));
    }

    std::size_t n_qubits_;
};

// The distribution of the final register: each branch's diagonal read by the tail's measurements,
// then the tail's readout errors. A readout error on a bit that a later tail measurement
// overwrites cannot show and is skipped; the others commute with the measurements of other bits,
// so they are applied after all of them.
Distribution read_tail(const Ensemble& ensemble, const std::vector<Instruction>& tail) {
    std::vector<const Instruction*> measures;
    std::vector<const Instruction*> readouts;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        if (tail[i].op == Op::measure) {
            measures.push_back(&tail[i]);
            continue;
        }
        const bool overwritten = std::any_of(
            tail.begin() + static_cast<std::ptrdiff_t>(i) + 1, tail.end(), [&](const Instruction& later) {
                return later.op == Op::measure && later.clbit == tail[i].clbit;
            });
        if (!overwritten) readouts.push_back(&tail[i]);
    }
    Distribution distribution;
    for (const auto& [key, rho] : ensemble) {
        const std::vector<double> diagonal = probabilities(rho);
        for (std::size_t index = 0; index < diagonal.size(); ++index) {
            if (!(diagonal[index] > 0.0)) continue;
            Register reg = key;
            for (const Instruction* m : measures)
                reg[m->clbit] = static_cast<char>((index >> m->qubits[0]) & 1u);
            distribution[reg] += diagonal[index];
        }
    }
    for (const Instruction* readout : readouts) {
        Distribution next;
        for (const auto& [key, p] : distribution) {
            const double flip = key[readout->clbit] == 0 ? readout->weights[0] : readout->weights[1];
            if (flip > 0.0) {
                Register reg = key;
                reg[readout->clbit] = static_cast<char>(reg[readout->clbit] ^ 1);
                next[reg] += p * flip;
            }
            if (flip < 1.0) next[key] += p * (1.0 - flip);
        }
        distribution = std::move(next);
    }
    return distribution;
}

class DensityMatrixSimulation final : public Simulation {
public:
    // Measurements act where they stand when the circuit is simulated shot by shot, as on the state
    // vector.
    explicit DensityMatrixSimulation(internal::Program&& program) {
        if (program.n_qubits > max_density_qubits)
            throw std::invalid_argument(internal::density_width_message(program.n_qubits));
        internal::require_sound(program, "simulate: ", internal::Measurements::in_order);
        internal::add_matrices(program);
        const internal::DensitySteps lowered =
            internal::density_steps(program, program.traits.shot_by_shot());
        n_clbits_ = program.n_clbits;
        Ensemble ensemble;
        ensemble.emplace(Register(program.n_clbits, '\0'), zero_density_matrix(program.n_qubits));
        Runner(program.n_qubits).run(lowered.steps, 0, lowered.steps.size(), ensemble);
        // Every branch is dropped only when its weight compares false with everything (a NaN that
        // reached the matrices by some path the lowering did not refuse): there is no state left.
        if (ensemble.empty()) throw std::invalid_argument(internal::density_lost_trace_message);
        const Distribution distribution = read_tail(ensemble, lowered.tail);
        double total = 0.0;
        for (const auto& [key, p] : distribution) {
            total += p;
            registers_.push_back(key);
            cumulative_.push_back(total);
        }
        // Rounding leaves the total a little off 1: the draw is scaled to it.
        total_ = total;
        if (registers_.empty()) {
            registers_.emplace_back(program.n_clbits, '\0');
            cumulative_.push_back(1.0);
            total_ = 1.0;
        }
        auto first = ensemble.begin();
        final_ = std::move(first->second);
        for (auto it = std::next(first); it != ensemble.end(); ++it) add_into(final_, it->second);
    }

    std::string_view name() const override { return internal::simulation_name(Method::DensityMatrix); }
    std::size_t n_clbits() const override { return n_clbits_; }

    // One draw of two engine outputs from the exact distribution of the register, whose values are
    // ordered as their bit lists compare (classical bit 0 first).
    std::vector<int> sample(std::mt19937& engine) const override {
        const Register& reg = draw(engine);
        return std::vector<int>(reg.begin(), reg.end());
    }

    std::vector<std::uint8_t> sample_many(std::mt19937& engine, std::size_t shots) const override {
        std::vector<std::uint8_t> table = internal::shot_table(shots, n_clbits_);
        for (std::size_t k = 0; k < shots; ++k) {
            const Register& reg = draw(engine);
            std::copy(reg.begin(), reg.end(), table.begin() + static_cast<std::ptrdiff_t>(k * n_clbits_));
        }
        return table;
    }

    double expval(const std::string& pauli) const override { return vorn::expval(final_, pauli); }

    const DensityMatrix* density_matrix() const override { return &final_; }

private:
    const Register& draw(std::mt19937& engine) const {
        const double r = internal::unit_draw(engine) * total_;
        const auto at = std::upper_bound(cumulative_.begin(), cumulative_.end(), r);
        const std::size_t i = at == cumulative_.end() ? cumulative_.size() - 1
                                                      : static_cast<std::size_t>(at - cumulative_.begin());
        return registers_[i];
    }

    std::size_t n_clbits_ = 0;
    std::vector<Register> registers_;
    std::vector<double> cumulative_;
    double total_ = 0.0;
    DensityMatrix final_;
};

}  // namespace

namespace internal {

std::unique_ptr<Simulation> density_backend(Program&& program) {
    return std::make_unique<DensityMatrixSimulation>(std::move(program));
}

}  // namespace internal

// The width is checked before the circuit is lowered: a circuit too wide is refused at once.
std::unique_ptr<Simulation> make_density_matrix_simulation(const Circuit& circuit) {
    if (circuit.n_qubits() > max_density_qubits)
        throw std::invalid_argument(internal::density_width_message(circuit.n_qubits()));
    return internal::density_backend(internal::lower_for_simulation(circuit, true));
}

}  // namespace vorn
