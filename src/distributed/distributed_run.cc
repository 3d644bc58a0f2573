#include <bit>
#include <complex>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "distributed/exchange.h"
#include "distributed/layout.h"
#include "distributed/messages.h"
#include "distributed/passes.h"
#include "distributed/split_run.h"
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

// Bytes of one amplitude in the run's precision.
std::size_t amplitude_bytes(Precision precision) {
    return precision == Precision::Single ? sizeof(std::complex<float>) : sizeof(internal::Amplitude);
}

// Every process learns whether all of them have room, so that none waits for one that gave up.
// Beside the slice and the exchange buffers, a process holds one double per local amplitude while
// it reads the state out (the Born sums of shots, the terms of an expectation value): a run that
// leaves no room for them could not give a single count, so it is refused before it starts.
void require_slice_memory(std::size_t n_qubits, std::size_t local_bits, Precision precision, Communicator& comm) {
    const std::uint64_t amplitudes = std::uint64_t{1} << local_bits;
    const std::size_t size = amplitude_bytes(precision);
    const std::uint64_t slice_and_buffers =
        amplitudes * size + 2 * internal::ExchangeBuffers::bytes_for(local_bits, size);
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

// A copy of the slice for a probe, when every process has room for one.
void require_capture_memory(const DistributedState& state, Communicator& comm) {
    const std::uint64_t needed = std::uint64_t{state.local.size()} * amplitude_bytes(state.local.precision);
    std::optional<std::uint64_t> available;
    if (needed >= (std::uint64_t{16} << 20)) available = internal::available_memory_bytes();
    std::uint64_t fits = !available || needed <= *available ? 1 : 0;
    comm.all_min(&fits, 1);
    if (fits == 0)
        throw StateMemoryError(internal::capture_memory_message(state.n_qubits, comm.size(), needed,
                                                                available.value_or(0), comm.rank()));
}

// The state as it stands, under the probe's label: the slice and the run's description.
void capture(const DistributedState& state, const std::string& label, DistributedProbes& probes) {
    DistributedState copy;
    copy.n_qubits = state.n_qubits;
    copy.global_qubits = state.global_qubits;
    copy.rank = state.rank;
    copy.local = state.local;
    copy.replicated = state.replicated;
    copy.stats = state.stats;
    copy.measurements = state.measurements;
    copy.n_clbits = state.n_clbits;
    probes.emplace_back(label, std::move(copy));
}

// A zero slice in the run's precision, with the start written: the product start's slice, or
// |0...0>'s amplitude on process 0.
void start_slice(DistributedState& result, const internal::PassList& list, std::size_t local, Precision precision) {
    result.local.precision = precision;
    if (precision == Precision::Single) {
        result.local.single_amplitudes.assign(std::size_t{1} << local, {0.0f, 0.0f});
    } else {
        result.local.amplitudes.assign(std::size_t{1} << local, {0.0, 0.0});
    }
    if (!list.start.factors.empty()) {
        internal::write_product_slice(result.local, list.start.factors, list.start.split, result.n_qubits,
                                      result.first_index());
    } else if (result.rank == 0) {
        if (precision == Precision::Single) {
            result.local.single_amplitudes[0] = {1.0f, 0.0f};
        } else {
            result.local.amplitudes[0] = {1.0, 0.0};
        }
    }
}

void run_split(DistributedState& result, const internal::Program& program, const RunOptions& options,
               Communicator& comm, DistributedProbes* probes, const internal::ExchangeSettings& settings) {
    const std::size_t n = result.n_qubits;
    const std::size_t local = n - result.global_qubits;
    const internal::PassList list = internal::make_passes(program, options);
    std::vector<std::vector<std::size_t>> needs;
    needs.reserve(list.passes.size());
    std::vector<bool> restore_before(list.passes.size(), false);
    std::size_t probe_passes = 0;
    for (std::size_t i = 0; i < list.passes.size(); ++i) {
        needs.push_back(internal::local_needs(program, list.passes[i]));
        if (list.passes[i].kind != internal::Pass::Kind::probe) continue;
        ++probe_passes;
        restore_before[i] = probes != nullptr;
    }
    const internal::SwapPlan plan =
        internal::plan_swaps(needs, n, local, internal::diagonal_chunk_qubits, restore_before);

    start_slice(result, list, local, options.precision);
    const std::size_t slot_bytes =
        settings.slot_bytes != 0 ? settings.slot_bytes
                                 : internal::ExchangeBuffers::slot_bytes_for(local, amplitude_bytes(options.precision));
    internal::ExchangeBuffers buffers(slot_bytes);
    internal::Layout layout(n);
    for (std::size_t i = 0; i < list.passes.size(); ++i) {
        const internal::Pass& pass = list.passes[i];
        const std::vector<internal::BitSwap>& swaps = plan.before[i];
        // The last swap before a pass over the state hands its chunks to the pass as they arrive
        // (swap_index_bits_then), where the pass's bits allow it.
        const bool then_pass = settings.pass_by_chunks && !swaps.empty() && pass.kind != internal::Pass::Kind::probe;
        for (std::size_t s = 0; s + (then_pass ? 1 : 0) < swaps.size(); ++s) {
            internal::swap_index_bits(result.local, swaps[s], local, comm, buffers, result.stats);
            layout.apply(swaps[s]);
        }
        if (pass.kind == internal::Pass::Kind::probe) {
            if (probes == nullptr) continue;
            require_capture_memory(result, comm);
            capture(result, program[pass.instructions[0]].label, *probes);
            continue;
        }
        if (!then_pass) {
            internal::apply_pass(result.local, program, list, pass, layout, n, result.first_index());
            continue;
        }
        const internal::BitSwap& last = swaps.back();
        layout.apply(last);
        const std::size_t other_span = internal::local_span(pass, layout, local, last.b);
        const internal::PassAt pass_with_swapped_at = [&](std::size_t at) {
            internal::Layout placed = layout;
            if (at != last.b) placed.apply({std::max(at, last.b), std::min(at, last.b)});
            return internal::ready_pass(program, list, pass, placed, n, local, result.first_index());
        };
        if (internal::goes_by_blocks(pass)) {
            internal::swap_index_bits_then(result.local, last, local, comm, buffers, result.stats, other_span,
                                           pass_with_swapped_at);
        } else {
            internal::swap_index_bits(result.local, last, local, comm, buffers, result.stats);
            internal::apply_pass(result.local, program, list, pass, layout, n, result.first_index());
        }
    }
    for (const internal::BitSwap& swap : plan.restore) {
        internal::swap_index_bits(result.local, swap, local, comm, buffers, result.stats);
        layout.apply(swap);
    }
    result.stats.lower_bound_exchanges = plan.lower_bound_exchanges;
    result.stats.fewest_exchanges = plan.fewest_exchanges;
    result.stats.passes = list.passes.size() - probe_passes;
}

// Indices [first, first + count) of a whole state, in its precision.
State part_of(const State& whole, std::size_t first, std::size_t count) {
    State part;
    part.precision = whole.precision;
    const auto from = static_cast<std::ptrdiff_t>(first), to = static_cast<std::ptrdiff_t>(first + count);
    if (whole.precision == Precision::Single) {
        part.single_amplitudes.assign(whole.single_amplitudes.begin() + from, whole.single_amplitudes.begin() + to);
    } else {
        part.amplitudes.assign(whole.amplitudes.begin() + from, whole.amplitudes.begin() + to);
    }
    return part;
}

DistributedState run_on(const Circuit& circuit, Communicator& comm, const RunOptions& options,
                        DistributedProbes* probes, const internal::ExchangeSettings& settings = {}) {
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
        // Every process computes the whole state and keeps its part, of the probes' states too.
        result.replicated = result.global_qubits != 0;
        ProbeRun whole;
        if (probes != nullptr) {
            whole = run_with_probes(circuit);
        } else {
            whole.final = run(circuit, options);
        }
        const std::size_t count = std::size_t{1} << local;
        for (auto& [label, state] : whole.probes) {
            DistributedState part = result;
            part.local = result.replicated ? part_of(state, result.first_index(), count) : std::move(state);
            probes->emplace_back(label, std::move(part));
        }
        result.local = result.replicated ? part_of(whole.final, result.first_index(), count) : std::move(whole.final);
        return result;
    }
    require_slice_memory(result.n_qubits, local, options.precision, comm);
    run_split(result, program, options, comm, probes, settings);
    return result;
}

}  // namespace

DistributedState run_distributed(const Circuit& circuit, Communicator& comm, const RunOptions& options) {
    return run_on(circuit, comm, options, nullptr);
}

namespace internal {

DistributedState run_distributed_with(const Circuit& circuit, Communicator& comm, const RunOptions& options,
                                      const ExchangeSettings& settings) {
    return run_on(circuit, comm, options, nullptr, settings);
}

}  // namespace internal

DistributedProbeRun run_with_probes(const Circuit& circuit, Communicator& comm) {
    DistributedProbeRun result;
    result.final = run_on(circuit, comm, RunOptions{}, &result.probes);
    return result;
}

}  // namespace vorn
