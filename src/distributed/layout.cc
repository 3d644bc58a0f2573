#include "distributed/layout.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "distributed/messages.h"

namespace vorn::internal {

Layout::Layout(std::size_t n_qubits) : bit_of_(n_qubits), qubit_at_(n_qubits) {
    for (std::size_t q = 0; q < n_qubits; ++q) bit_of_[q] = qubit_at_[q] = q;
}

void Layout::apply(const BitSwap& swap) {
    const std::size_t qa = qubit_at_[swap.a], qb = qubit_at_[swap.b];
    qubit_at_[swap.a] = qb;
    qubit_at_[swap.b] = qa;
    bit_of_[qa] = swap.b;
    bit_of_[qb] = swap.a;
}

bool Layout::is_identity() const {
    for (std::size_t q = 0; q < bit_of_.size(); ++q)
        if (bit_of_[q] != q) return false;
    return true;
}

namespace {

constexpr std::size_t never = std::numeric_limits<std::size_t>::max();

// uses[q]: the times at which qubit q must be local, ascending. Pass i is time 2i + 1; a restore
// point before pass i is time 2i, and the end of the run time 2 * passes: at those the whole
// starting layout comes back, so every unpinned qubit that starts local is needed there. Counting
// those as uses is what makes the furthest-next-use rule optimal for the whole run, restores
// included: a qubit that starts global and is not needed again is a better one to send out than
// one that starts local, which must come back before the end.
std::vector<std::vector<std::size_t>> uses_by_qubit(const std::vector<std::vector<std::size_t>>& needs,
                                                    std::size_t n_qubits, std::size_t local, std::size_t pinned,
                                                    const std::vector<bool>& restore_before) {
    std::vector<std::vector<std::size_t>> uses(n_qubits);
    auto use = [&](std::size_t q, std::size_t time) {
        if (uses[q].empty() || uses[q].back() != time) uses[q].push_back(time);
    };
    for (std::size_t i = 0; i < needs.size(); ++i) {
        if (i < restore_before.size() && restore_before[i])
            for (std::size_t q = pinned; q < local; ++q) use(q, 2 * i);
        for (std::size_t q : needs[i]) use(q, 2 * i + 1);
    }
    for (std::size_t q = pinned; q < local; ++q) use(q, 2 * needs.size());
    return uses;
}

std::size_t next_use(const std::vector<std::size_t>& uses, std::size_t after) {
    const auto found = std::upper_bound(uses.begin(), uses.end(), after);
    return found == uses.end() ? never : *found;
}

// The unpinned qubits that start local and sit at global bits now: each takes one exchange to bring
// back, whatever the schedule.
std::size_t qubits_away(const Layout& layout, std::size_t local, std::size_t pinned) {
    std::size_t away = 0;
    for (std::size_t q = pinned; q < local; ++q) away += layout.bit_of(q) >= local ? 1 : 0;
    return away;
}

// Back to the starting layout: every global bit first takes its own qubit (one exchange when that
// qubit is local, two when it sits at another global bit), then the local bits are put in order
// inside each slice.
std::vector<BitSwap> restoring_swaps(Layout& layout, std::size_t n_qubits, std::size_t local, std::size_t pinned) {
    std::vector<BitSwap> swaps;
    auto swap = [&](std::size_t a, std::size_t b) {
        const BitSwap s{std::max(a, b), std::min(a, b)};
        layout.apply(s);
        swaps.push_back(s);
    };
    for (std::size_t g = local; g < n_qubits; ++g) {
        if (layout.qubit_at(g) == g) continue;
        std::size_t at = layout.bit_of(g);
        if (at >= local) {
            swap(at, pinned);
            at = pinned;
        }
        swap(g, at);
    }
    for (std::size_t b = pinned; b < local; ++b)
        if (layout.qubit_at(b) != b) swap(b, layout.bit_of(b));
    return swaps;
}

}  // namespace

SwapPlan plan_swaps(const std::vector<std::vector<std::size_t>>& needs, std::size_t n_qubits, std::size_t local,
                    std::size_t pinned, const std::vector<bool>& restore_before) {
    const std::vector<std::vector<std::size_t>> uses = uses_by_qubit(needs, n_qubits, local, pinned, restore_before);
    SwapPlan plan;
    plan.before.resize(needs.size());
    for (std::size_t q = local; q < n_qubits; ++q)
        if (!uses[q].empty()) plan.lower_bound_exchanges += 2;
    Layout layout(n_qubits);
    for (std::size_t i = 0; i < needs.size(); ++i) {
        if (i < restore_before.size() && restore_before[i]) {
            plan.fewest_exchanges += qubits_away(layout, local, pinned);
            plan.before[i] = restoring_swaps(layout, n_qubits, local, pinned);
        }
        const std::vector<std::size_t>& need = needs[i];
        for (std::size_t q : need) {
            if (layout.bit_of(q) < local) continue;
            std::size_t victim = never, victim_next = 0;
            for (std::size_t b = pinned; b < local; ++b) {
                const std::size_t held = layout.qubit_at(b);
                if (std::find(need.begin(), need.end(), held) != need.end()) continue;
                const std::size_t next = next_use(uses[held], 2 * i + 1);
                if (victim == never || next > victim_next) {
                    victim = b;
                    victim_next = next;
                }
            }
            if (victim == never) throw std::logic_error(pass_too_wide_message(need.size(), local - pinned));
            const BitSwap swap{layout.bit_of(q), victim};
            layout.apply(swap);
            ++plan.fewest_exchanges;
            plan.before[i].push_back(swap);
        }
    }
    plan.fewest_exchanges += qubits_away(layout, local, pinned);
    plan.restore = restoring_swaps(layout, n_qubits, local, pinned);
    return plan;
}

}  // namespace vorn::internal
