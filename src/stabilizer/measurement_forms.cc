#include "stabilizer/measurement_forms.h"

#include <algorithm>
#include <limits>

#include "vorn/statevector.h"

namespace vorn::internal {

// The pass measures on a copy as a shot would, with every random outcome drawn as 0, so its signs
// are the constant parts. Beside each stabilizer it keeps the random outcomes its sign flips with
// (a row product adds the rows' signs and a term fixed by their bits, since stabilizers commute, so
// it adds their sets as well); a random outcome starts a set of its own, and a determined outcome
// is the sum of those of the stabilizers it multiplies. Destabilizer signs never reach an outcome.
MeasurementForms::MeasurementForms(const RowTableau& tableau,
                                   const std::vector<std::pair<std::size_t, std::size_t>>& pairs) {
    constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    RowTableau t = tableau;
    const std::size_t n = t.n();
    const std::size_t cap = (n + 63) / 64;  // at most one random outcome per qubit
    std::vector<std::uint64_t> flips(n * cap, 0);  // stabilizer n + i's at i * cap
    std::vector<std::uint64_t> form(cap);
    std::vector<std::uint64_t> masks;
    std::vector<std::size_t> form_of_qubit(n, none);
    const auto flips_of = [&](std::size_t row) { return flips.data() + (row - n) * cap; };
    for (const auto& [q, clbit] : pairs) {
        clbits_.push_back(clbit);
        if (form_of_qubit[q] == none) {
            poll_interrupt();
            std::fill(form.begin(), form.end(), 0);
            const std::size_t p = t.first_row_with_x(q, n, 2 * n);
            if (p < 2 * n) {
                const std::uint64_t* from = flips_of(p);
                t.for_each_row_with_x(q, n, 2 * n, [&](std::size_t i) {
                    if (i == p) return;
                    std::uint64_t* into = flips_of(i);
                    for (std::size_t w = 0; w < cap; ++w) into[w] ^= from[w];
                });
                t.rowsum_into_rows_with_x(p, q);
                t.copy_row(p - n, p);
                t.clear_row(p);
                t.set_z(p, q);
                t.set_sign(p, false);
                const std::size_t j = random_count_++;
                std::uint64_t* own = flips_of(p);
                std::fill(own, own + cap, 0);
                own[j / 64] = std::uint64_t{1} << (j % 64);
                form[j / 64] = own[j / 64];
                constants_.push_back(0);
            } else {
                t.clear_row(t.scratch());
                t.rowsum_stabilizers_into_scratch(q);
                t.for_each_row_with_x(q, 0, n, [&](std::size_t i) {
                    const std::uint64_t* add = flips_of(n + i);
                    for (std::size_t w = 0; w < cap; ++w) form[w] ^= add[w];
                });
                constants_.push_back(t.sign(t.scratch()) ? 1 : 0);
            }
            form_of_qubit[q] = constants_.size() - 1;
            masks.insert(masks.end(), form.begin(), form.end());
        }
        form_of_pair_.push_back(form_of_qubit[q]);
    }
    // Only the words the random outcomes reach are kept.
    words_ = (random_count_ + 63) / 64;
    masks_.resize(constants_.size() * words_);
    for (std::size_t f = 0; f < constants_.size(); ++f)
        std::copy_n(masks.begin() + static_cast<std::ptrdiff_t>(f * cap), words_,
                    masks_.begin() + static_cast<std::ptrdiff_t>(f * words_));
}

}  // namespace vorn::internal
