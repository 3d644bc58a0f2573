#include <bit>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>

#include "distributed/exchange.h"
#include "distributed/layout.h"
#include "distributed/messages.h"
#include "distributed/passes.h"
#include "program/program.h"
#include "statevector/kernels.h"
#include "statevector/product_start.h"
#include "statevector/program.h"
#include "vorn/distributed.h"
#include "vorn/simulation.h"

namespace vorn {
namespace {

// A slice below this many qubits is computed whole on every process: the swaps never move the
// qubits below diagonal_chunk_qubits, and a pass needs up to six more local bits to move into.
constexpr std::size_t min_split_local_qubits = internal::diagonal_chunk_qubits + 6;

// Checked from the process count and the circuit alone, so that every process refuses the same
// way before any message: a count the processes disagree on would leave some of them waiting.
std::size_t global_qubit_count(int processes, std::size_t n_qubits) {
    const auto count = static_cast<std::uint64_t>(processes);
    if (processes < 1 || !std::has_single_bit(count) || n_qubits == 0 || count > (std::uint64_t{1} << (n_qubits - 1)))
        throw std::invalid_argument(internal::process_count_message(processes, n_qubits));
    return static_cast<std::size_t>(std::countr_zero(count));
}

// Every process learns whether all of them have room, so that none waits for one that gave up.
// Beside the slice and the exchange buffers, a process holds one double per local amplitude while
// it reads the state out (the Born sums of shots, the terms of an expectation value): a run that
// leaves no room for them could not give a single count, so it is refused before it starts.
void require_slice_memory(std::size_t n_qubits, std::size_t local_bits, Communicator& comm) {
    const std::uint64_t amplitudes = std::uint64_t{1} << local_bits;
    const std::uint64_t slice_and_buffers =
        amplitudes * sizeof(internal::Amplitude) +
        2 * internal::ExchangeBuffers::bytes_for(local_bits, sizeof(internal::Amplitude));
    const std::uint64_t needed = slice_and_buffers + amplitudes * sizeof(double);
    std::optional<std::uint64_t> available;
    if (needed >= (std::uint64_t{16} << 20)) available = internal::available_memory_bytes();
    std::uint64_t fits = !available || needed <= *available ? 1 : 0;
    comm.all_min(&fits, 1);
    if (fits != 0) return;
    if (available && slice_and_buffers > *available)
        throw StateMemoryError(internal::slice_memory_message(n_qubits, comm.size(), slice_and_buffers, *available,
                                                              comm.rank()));
    throw StateMemoryError(
        internal::readout_memory_message(n_qubits, comm.size(), needed, available.value_or(0), comm.rank()));
}

void run_split(DistributedState& result, const internal::Program& program, const RunOptions& options,
               Communicator& comm) {
    const std::size_t n = result.n_qubits;
    const std::size_t local = n - result.global_qubits;
    const internal::PassList list = internal::make_passes(program, options);
    std::vector<std::vector<std::size_t>> needs;
    needs.reserve(list.passes.size());
    for (const internal::Pass& pass : list.passes) needs.push_back(internal::local_needs(program, pass));
    const internal::SwapPlan plan = internal::plan_swaps(needs, n, local, internal::diagonal_chunk_qubits);

    result.local.amplitudes.assign(std::size_t{1} << local, {0.0, 0.0});
    internal::ExchangeBuffers buffers(internal::ExchangeBuffers::slot_bytes_for(local, sizeof(internal::Amplitude)));
    if (!list.start.factors.empty()) {
        internal::write_product_slice(result.local, list.start.factors, list.start.split, n, result.first_index());
    } else if (result.rank == 0) {
        result.local.amplitudes[0] = {1.0, 0.0};
    }
    internal::Layout layout(n);
    for (std::size_t i = 0; i < list.passes.size(); ++i) {
        for (const internal::BitSwap& swap : plan.before[i]) {
            internal::swap_index_bits(result.local, swap, local, comm, buffers, result.stats);
            layout.apply(swap);
        }
        internal::apply_pass(result.local, program, list, list.passes[i], layout, n, result.first_index());
    }
    for (const internal::BitSwap& swap : plan.restore) {
        internal::swap_index_bits(result.local, swap, local, comm, buffers, result.stats);
        layout.apply(swap);
    }
    result.stats.lower_bound_exchanges = plan.lower_bound_exchanges;
    result.stats.passes = list.passes.size();
}

}  // namespace

DistributedState run_distributed(const Circuit& circuit, Communicator& comm, const RunOptions& options) {
    DistributedState result;
    result.n_qubits = circuit.n_qubits();
    result.global_qubits = global_qubit_count(comm.size(), result.n_qubits);
    result.rank = comm.rank();
    const std::size_t local = result.n_qubits - result.global_qubits;
    const internal::Program program = internal::lower_single_state(circuit);
    internal::require_sound(program, "vorn: ", internal::Measurements::ignored);
    result.measurements = program.measurements;
    result.n_clbits = program.n_clbits;
    if (result.global_qubits == 0 || local < min_split_local_qubits) {
        result.replicated = result.global_qubits != 0;
        State whole = run(circuit, options);
        if (!result.replicated) {
            result.local = std::move(whole);
        } else {
            const auto first = static_cast<std::ptrdiff_t>(result.first_index());
            result.local.amplitudes.assign(whole.amplitudes.begin() + first,
                                           whole.amplitudes.begin() + first + (std::ptrdiff_t{1} << local));
        }
        return result;
    }
    require_slice_memory(result.n_qubits, local, comm);
    run_split(result, program, options, comm);
    return result;
}

}  // namespace vorn
