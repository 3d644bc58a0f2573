#include <cmath>
#include <cstddef>
#include <vector>

#include "circuit/gate_catalog.h"
#include "program/program.h"
#include "vorn/parameterized.h"

// The parameter-shift rules. For an angle whose generator has eigenvalues differing by one
// (+-1/2 for a rotation, 0 and 1 for a phase) the expectation is a + b cos(a) + c sin(a), so
// d<H>/da = (E(a + pi/2) - E(a - pi/2)) / 2. A controlled rotation's generator has 0, +-1/2, whose
// differences 1/2 and 1 need the four-term rule
// d<H>/da = d1 (E(a + pi/2) - E(a - pi/2)) - d2 (E(a + 3pi/2) - E(a - 3pi/2)),
// d1 = (sqrt 2 + 1) / (4 sqrt 2), d2 = (sqrt 2 - 1) / (4 sqrt 2).
namespace vorn {

std::vector<double> CompiledCircuit::shift_gradient(const Hamiltonian& hamiltonian,
                                                    const std::vector<double>& values) const {
    constexpr double pi = 3.141592653589793;
    const internal::Program base = filled(values);
    std::vector<double> gradient(parameters_.size(), 0.0);
    const auto shifted = [&](const internal::AngleSlot& slot, double shift) {
        internal::Program program = base;
        program.instructions[slot.instruction].angles[slot.angle] += shift;
        return vorn::expval(run_filled(program), hamiltonian);
    };
    for (const internal::AngleSlot& slot : slots()) {
        const internal::GateInfo& row = *internal::gate_info(base.instructions[slot.instruction].kind);
        double d = 0.0;
        if (internal::shift_rule(row, slot.angle) == internal::ShiftRule::two_term) {
            d = (shifted(slot, pi / 2) - shifted(slot, -pi / 2)) / 2;
        } else {
            const double root2 = std::sqrt(2.0);
            const double d1 = (root2 + 1) / (4 * root2), d2 = (root2 - 1) / (4 * root2);
            d = d1 * (shifted(slot, pi / 2) - shifted(slot, -pi / 2)) -
                d2 * (shifted(slot, 3 * pi / 2) - shifted(slot, -3 * pi / 2));
        }
        for (std::size_t t = 0; t < slot.parameters.size(); ++t) gradient[slot.parameters[t]] += slot.coefficients[t] * d;
    }
    return gradient;
}

}  // namespace vorn
