#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "simulation/method_table.h"
#include "stabilizer/clifford_walk.h"
#include "simulation/records.h"
#include "stabilizer/row_tableau.h"
#include "simulation/shots.h"
#include "stabilizer/tableau.h"
#include "vorn/simulation.h"

namespace vorn {
namespace {

constexpr const char* kPrefix = "stabilizer backend: ";

class StabilizerSimulation final : public Simulation {
public:
    StabilizerSimulation(const internal::Tableau& tableau, MeasurementList measurements)
        : tableau_(tableau), measurements_(std::move(measurements)) {}

    std::string_view name() const override { return internal::simulation_name(Method::Stabilizer); }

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
    std::vector<const Circuit*> open;
    internal::apply_clifford(tableau, circuit, internal::identity_map(n), open, kPrefix);
    return std::make_unique<StabilizerSimulation>(tableau, std::move(measurements));
}

}  // namespace vorn
