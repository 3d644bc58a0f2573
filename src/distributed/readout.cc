#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

#include "distributed/messages.h"
#include "simulation/engines.h"
#include "simulation/messages.h"
#include "simulation/pauli_masks.h"
#include "simulation/records.h"
#include "simulation/shots.h"
#include "statevector/kernels.h"
#include "vorn/distributed.h"

// What a caller reads from a split state. Every sum runs over the indices in ascending order, as
// the single-process readouts sum (born_table.cc, measurement.cc): each process starts from the
// running sum the process before it handed on, so the processes add one after another, and the
// result is the single-process one to the last bit.
namespace vorn {
namespace {

using internal::Amplitude;

constexpr std::uint64_t not_here = std::numeric_limits<std::uint64_t>::max();
constexpr std::size_t shot_batch = std::size_t{1} << 16;

std::size_t local_bits(const DistributedState& state) { return state.n_qubits - state.global_qubits; }

// The running sum that enters this process's part of an ascending sum: 0 on the first process.
double sum_before(Communicator& comm) {
    double sum = 0.0;
    if (comm.rank() > 0) comm.receive(&sum, sizeof sum, comm.rank() - 1);
    return sum;
}

void hand_on(Communicator& comm, double sum) {
    if (comm.rank() + 1 < comm.size()) comm.send(&sum, sizeof sum, comm.rank() + 1);
}

// The running Born sums of the slice, continued from the previous process's, as born_table.cc forms
// them; `searchable` ends at the first NaN, past which no comparison passes. Each probability is
// formed before the running sum arrives (on every thread: each is the same expression wherever it is
// computed), so the processes' turns in order are a pass of additions only: the single-process sum
// is one running sum over the whole index range, whose every rounding depends on the sum before it,
// so no part of the additions can go ahead of the previous process without changing its bits.
struct LocalSums {
    std::vector<double> sums;
    std::size_t searchable = 0;
};

LocalSums local_sums(const DistributedState& state, Communicator& comm) {
    LocalSums result;
    const std::size_t count = state.local.size();
    result.sums.resize(count);
    result.searchable = count;
    double* sums = result.sums.data();
    internal::by_precision(state.local, [&]<class T>() {
        const std::complex<T>* amps = internal::amplitudes_of<T>(state.local).data();
        internal::parallel_for(count, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) {
                const double re = amps[i].real(), im = amps[i].imag();
                sums[i] = re * re + im * im;
            }
        });
    });
    double sum = sum_before(comm);
    for (std::size_t i = 0; i < count; ++i) {
        sum += sums[i];
        sums[i] = sum;
        if (result.searchable == count && std::isnan(sum)) result.searchable = i;
    }
    hand_on(comm, sum);
    return result;
}

// Draws `shots` indices as successive measure() calls on the whole state would: root draws each r,
// every process finds the first of its indices whose running sum exceeds r, and the smallest found
// anywhere wins (none: the last index). emit(index) is called in shot order on every process.
template <typename Emit>
void draw_indices(const DistributedState& state, Communicator& comm, std::mt19937& engine, std::size_t shots,
                  Emit emit) {
    const LocalSums table = local_sums(state, comm);
    const std::uint64_t first = state.first_index();
    const std::uint64_t last = (std::uint64_t{1} << state.n_qubits) - 1;
    std::vector<double> draws(std::min(shots, shot_batch));
    std::vector<std::uint64_t> found(draws.size());
    const auto begin = table.sums.begin();
    const auto end = begin + static_cast<std::ptrdiff_t>(table.searchable);
    for (std::size_t done = 0; done < shots;) {
        const std::size_t n = std::min(shot_batch, shots - done);
        if (comm.rank() == 0)
            for (std::size_t j = 0; j < n; ++j) draws[j] = internal::unit_draw(engine);
        comm.broadcast(draws.data(), n * sizeof(double), 0);
        for (std::size_t j = 0; j < n; ++j) {
            const auto at = std::upper_bound(begin, end, draws[j]);
            found[j] = at == end ? not_here : first + static_cast<std::uint64_t>(at - begin);
        }
        comm.all_min(found.data(), n);
        for (std::size_t j = 0; j < n; ++j) emit(static_cast<std::size_t>(found[j] == not_here ? last : found[j]));
        done += n;
    }
}

void require_shots(const DistributedState& state, std::size_t shots) {
    if (shots == 0) throw std::invalid_argument(internal::zero_shots_message);
    internal::require_clbits_in_register(MeasurementList{state.n_clbits, state.measurements});
}

// The real parts Re(conj(a_{k^x}) i^phase (-1)^{|k & z|} a_k) of the slice's indices k, as
// measurement.cc forms each one (single-precision amplitudes widened to double first), with a_{k^x}
// taken from the partner process when x flips global bits: both fetch the other's chunk that their
// own chunk pairs with, chunk by chunk, the next chunk's exchange started before this chunk's terms
// are formed. The two slots of 8 MiB take the place of the run's exchange buffers.
template <class T>
std::vector<double> pauli_terms_as(const DistributedState& state, Communicator& comm,
                                   const internal::PauliMasks& masks) {
    using Amp = std::complex<T>;
    const std::size_t bits = local_bits(state);
    const std::size_t count = std::size_t{1} << bits;
    const std::size_t xl = masks.xmask & (count - 1);
    const int partner = comm.rank() ^ static_cast<int>(masks.xmask >> bits);
    const unsigned phase = masks.n_y & 3u;
    const Amp* amps = internal::amplitudes_of<T>(state.local).data();
    std::vector<double> terms(count);
    const std::size_t chunk = std::min(count, max_message_bytes / 2 / sizeof(Amp));
    const bool remote = partner != comm.rank();
    std::vector<Amp> theirs(remote ? 2 * chunk : 0);
    const std::size_t first = state.first_index();
    const auto widened = [](Amp a) {
        return std::complex<double>{static_cast<double>(a.real()), static_cast<double>(a.imag())};
    };
    // The chunk pairing with [c, c + chunk): its indices are those of j ^ xl.
    const auto paired_with = [&](std::size_t c) { return c ^ (xl & ~(chunk - 1)); };
    const auto start = [&](std::size_t c) {
        comm.start_exchange(amps + paired_with(c), theirs.data() + (c / chunk % 2) * chunk, chunk * sizeof(Amp),
                            partner);
    };
    if (remote) start(0);
    for (std::size_t c = 0; c < count; c += chunk) {
        const std::size_t paired = paired_with(c);
        const Amp* other = amps + paired;
        if (remote) {
            if (c + chunk < count) start(c + chunk);
            comm.finish_exchange();
            other = theirs.data() + (c / chunk % 2) * chunk;
        }
        for (std::size_t j = c; j < c + chunk; ++j) {
            const unsigned sign = std::popcount((first + j) & masks.zmask) & 1u;
            const std::complex<double> t = internal::times_i_power(phase + 2 * sign, widened(amps[j]));
            const std::complex<double> a = widened(other[(j ^ xl) - paired]);
            terms[j] = a.real() * t.real() + a.imag() * t.imag();
        }
    }
    return terms;
}

std::vector<double> pauli_terms(const DistributedState& state, Communicator& comm,
                                const internal::PauliMasks& masks) {
    return internal::by_precision(state.local,
                                  [&]<class T>() { return pauli_terms_as<T>(state, comm, masks); });
}

// The slice's amplitudes as bytes, in its precision.
const unsigned char* slice_bytes(const State& slice) {
    return internal::by_precision(slice, [&]<class T>() {
        return reinterpret_cast<const unsigned char*>(internal::amplitudes_of<T>(slice).data());
    });
}

}  // namespace

State gather(const DistributedState& state, Communicator& comm, int root) {
    if (root < 0 || root >= comm.size()) throw std::invalid_argument(internal::root_message(root, comm.size()));
    const Precision precision = state.local.precision;
    const std::size_t count = state.local.size();
    const std::size_t amplitude = precision == Precision::Single ? sizeof(std::complex<float>) : sizeof(Amplitude);
    const std::size_t bytes = count * amplitude;
    // Root says whether it has room before anyone sends, so that no sender waits for a root that gave up.
    std::uint64_t room = 1;
    if (comm.rank() == root) {
        try {
            internal::require_state_memory(state.n_qubits, precision);
        } catch (const std::bad_alloc&) {
            room = 0;
        }
    }
    comm.broadcast(&room, sizeof room, root);
    if (room == 0) {
        if (comm.rank() == root) internal::require_state_memory(state.n_qubits, precision);
        throw StateMemoryError(internal::gather_memory_message(state.n_qubits, root));
    }
    const unsigned char* mine = slice_bytes(state.local);
    if (comm.rank() != root) {
        for (std::size_t done = 0; done < bytes; done += max_message_bytes)
            comm.send(mine + done, std::min(max_message_bytes, bytes - done), root);
        return State{};
    }
    State whole;
    whole.precision = precision;
    unsigned char* all = internal::by_precision(state.local, [&]<class T>() {
        std::vector<std::complex<T>>& amplitudes = internal::amplitudes_of<T>(whole);
        amplitudes.resize(count * static_cast<std::size_t>(comm.size()));
        return reinterpret_cast<unsigned char*>(amplitudes.data());
    });
    for (int r = 0; r < comm.size(); ++r) {
        unsigned char* slice = all + bytes * static_cast<std::size_t>(r);
        if (r == root) {
            std::copy(mine, mine + bytes, slice);
            continue;
        }
        for (std::size_t done = 0; done < bytes; done += max_message_bytes)
            comm.receive(slice + done, std::min(max_message_bytes, bytes - done), r);
    }
    return whole;
}

std::vector<std::uint8_t> sample_many(const DistributedState& state, Communicator& comm, std::mt19937& engine,
                                      std::size_t shots) {
    require_shots(state, shots);
    const std::size_t width = state.n_clbits;
    std::vector<std::uint8_t> rows = internal::shot_table(shots, width);
    std::uint8_t* row = rows.data();
    draw_indices(state, comm, engine, shots, [&](std::size_t index) {
        for (const auto& [qubit, clbit] : state.measurements)
            row[clbit] = static_cast<std::uint8_t>((index >> qubit) & 1u);
        row += width;
    });
    return rows;
}

std::vector<std::uint64_t> sample_keys(const DistributedState& state, Communicator& comm, std::mt19937& engine,
                                       std::size_t shots) {
    require_shots(state, shots);
    if (state.n_clbits > 64) throw std::invalid_argument(internal::packed_width_message(state.n_clbits));
    // The pair that last writes each classical bit, in classical-bit order.
    std::vector<std::size_t> writer(state.n_clbits, state.measurements.size());
    for (std::size_t i = 0; i < state.measurements.size(); ++i) writer[state.measurements[i].second] = i;
    std::vector<std::uint64_t> keys;
    keys.reserve(shots);
    draw_indices(state, comm, engine, shots, [&](std::size_t index) {
        std::uint64_t packed = 0;
        for (const std::size_t i : writer) {
            if (i == state.measurements.size()) continue;
            const auto& [qubit, clbit] = state.measurements[i];
            packed |= std::uint64_t{(index >> qubit) & 1u} << clbit;
        }
        keys.push_back(packed);
    });
    return keys;
}

double expval(const DistributedState& state, Communicator& comm, const std::string& pauli) {
    if (pauli.size() != state.n_qubits) throw std::invalid_argument(internal::pauli_length_message);
    const internal::PauliMasks masks = internal::pauli_masks(pauli);
    const std::vector<double> terms = pauli_terms(state, comm, masks);
    double result = sum_before(comm);
    for (const double term : terms) result += term;
    hand_on(comm, result);
    comm.broadcast(&result, sizeof result, comm.size() - 1);
    return result;
}

// The terms' values one after another as expval(state, comm, pauli) forms each, but without waiting
// for one to reach every process before the next starts: a process that has handed on its part of
// one term's sum goes on to the next term's, so the processes' turns of consecutive terms overlap,
// and the last process shares all the values at the end. Summed with the coefficients in the
// single-process order.
double expval(const DistributedState& state, Communicator& comm, const Hamiltonian& hamiltonian) {
    for (const auto& [coefficient, pauli] : hamiltonian)
        if (pauli.size() != state.n_qubits) throw std::invalid_argument(internal::pauli_length_message);
    std::vector<double> values(hamiltonian.size());
    std::vector<double> terms;
    for (std::size_t j = 0; j < hamiltonian.size(); ++j) {
        terms = pauli_terms(state, comm, internal::pauli_masks(hamiltonian[j].second));
        double sum = sum_before(comm);
        for (const double term : terms) sum += term;
        hand_on(comm, sum);
        values[j] = sum;
    }
    comm.broadcast(values.data(), values.size() * sizeof(double), comm.size() - 1);
    double result = 0.0;
    for (std::size_t j = 0; j < hamiltonian.size(); ++j) result += values[j] * hamiltonian[j].first;
    return result;
}

}  // namespace vorn
