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
    // Stabilizer n + i's set at i * stride: as many words as the random outcomes so far need, the
    // stride widened when they need more, so that the sets stay as small as they are (one word for
    // a GHZ state) and the passes over them in cache.
    std::size_t stride = 1;
    std::vector<std::uint64_t> flips(n * stride, 0);
    std::vector<std::uint64_t> form;
    std::vector<std::uint64_t> masks;        // the forms' words, one after another
    std::vector<std::size_t> mask_start{0};  // form f's are [mask_start[f], mask_start[f + 1])
    std::vector<std::size_t> form_of_qubit(n, none);
    const auto flips_of = [&](std::size_t row) { return flips.data() + (row - n) * stride; };
    for (const auto& [q, clbit] : pairs) {
        clbits_.push_back(clbit);
        if (form_of_qubit[q] == none) {
            poll_interrupt();
            const std::size_t p = t.first_row_with_x(q, n, 2 * n);
            if (p < 2 * n && random_count_ / 64 == stride) {
                std::vector<std::uint64_t> wider(n * 2 * stride, 0);
                for (std::size_t i = 0; i < n; ++i)
                    std::copy_n(flips.begin() + static_cast<std::ptrdiff_t>(i * stride), stride,
                                wider.begin() + static_cast<std::ptrdiff_t>(i * 2 * stride));
                flips.swap(wider);
                stride *= 2;
            }
            form.assign(stride, 0);
            if (p < 2 * n) {
                const std::uint64_t* from = flips_of(p);
                t.for_each_row_with_x(q, n, 2 * n, [&](std::size_t i) {
                    if (i == p) return;
                    std::uint64_t* into = flips_of(i);
                    for (std::size_t w = 0; w < stride; ++w) into[w] ^= from[w];
                });
                t.rowsum_into_rows_with_x(p, q);
                t.copy_row(p - n, p);
                t.clear_row(p);
                t.set_z(p, q);
                t.set_sign(p, false);
                const std::size_t j = random_count_++;
                std::uint64_t* own = flips_of(p);
                std::fill(own, own + stride, 0);
                own[j / 64] = std::uint64_t{1} << (j % 64);
                form[j / 64] = own[j / 64];
                constants_.push_back(0);
            } else {
                t.clear_row(t.scratch());
                t.rowsum_stabilizers_into_scratch(q);
                t.for_each_row_with_x(q, 0, n, [&](std::size_t i) {
                    const std::uint64_t* add = flips_of(n + i);
                    for (std::size_t w = 0; w < stride; ++w) form[w] ^= add[w];
                });
                constants_.push_back(t.sign(t.scratch()) ? 1 : 0);
            }
            form_of_qubit[q] = constants_.size() - 1;
            masks.insert(masks.end(), form.begin(), form.end());
            mask_start.push_back(masks.size());
        }
        form_of_pair_.push_back(form_of_qubit[q]);
    }
    // Every form in words_ words: those a form was found with, zeros past them.
    words_ = (random_count_ + 63) / 64;
    masks_.assign(constants_.size() * words_, 0);
    for (std::size_t f = 0; f < constants_.size(); ++f) {
        const std::size_t count = std::min(mask_start[f + 1] - mask_start[f], words_);
        std::copy_n(masks.begin() + static_cast<std::ptrdiff_t>(mask_start[f]), count,
                    masks_.begin() + static_cast<std::ptrdiff_t>(f * words_));
    }
}

}  // namespace vorn::internal
