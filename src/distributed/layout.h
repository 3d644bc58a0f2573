#pragma once

#include <cstddef>
#include <vector>

// Where each circuit qubit sits in the split index, and the swaps that move qubits between index
// bits. Bits below `local` are inside a process's slice; the bits above number the process. A pass
// over the state needs its qubits local, so the planner walks the whole list of passes first and
// decides, before any amplitude moves, which index bits to swap before each pass.
namespace vorn::internal {

// Index bits a and b trade places (a > b). With a at or above the local bit count, every process
// exchanges half of its slice with the process whose number differs in bit a - local; with both
// below, each process swaps the bits inside its own slice, without messages.
struct BitSwap {
    std::size_t a;
    std::size_t b;
};

class Layout {
public:
    explicit Layout(std::size_t n_qubits);

    std::size_t bit_of(std::size_t qubit) const { return bit_of_[qubit]; }
    std::size_t qubit_at(std::size_t bit) const { return qubit_at_[bit]; }
    void apply(const BitSwap& swap);
    bool is_identity() const;

private:
    std::vector<std::size_t> bit_of_;
    std::vector<std::size_t> qubit_at_;
};

struct SwapPlan {
    std::vector<std::vector<BitSwap>> before;  // before[i]: the swaps ahead of pass i
    std::vector<BitSwap> restore;              // after the last pass, back to qubit q at bit q
    std::size_t lower_bound_exchanges = 0;     // see ExchangeStats
    // The fewest exchanges any schedule that keeps the pinned bits in place can make for these needs
    // and restore points (see ExchangeStats): the qubits this plan brings from a global bit to a local
    // one, not counting the extra trips that put global qubits back at their own global bits.
    std::size_t fewest_exchanges = 0;
};

// needs[i]: the circuit qubits pass i needs below bit `local`. Bits below `pinned` never move
// (the kernels' rounding depends on which qubits sit there); a global qubit a pass needs trades
// places with the unpinned local qubit, not needed by that pass, whose next use lies furthest
// ahead, a restore point and the end counting as uses of every qubit that starts local (unused
// again: furthest of all). That is the furthest-in-future rule of offline paging, with the local
// bits as the cache, which brings the fewest qubits in (docs/distributed.md has the argument).
// Each pass may need at most local - pinned qubits above the pinned ones.
// Before each pass i with restore_before[i] set (when given), the plan puts the starting layout
// back, as after the last pass: where a run captures the state in the order a caller reads it.
SwapPlan plan_swaps(const std::vector<std::vector<std::size_t>>& needs, std::size_t n_qubits, std::size_t local,
                    std::size_t pinned, const std::vector<bool>& restore_before = {});

}  // namespace vorn::internal
