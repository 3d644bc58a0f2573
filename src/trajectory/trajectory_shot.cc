#include "trajectory/trajectory_shot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>

#include "simulation/engines.h"
#include "simulation/shot_steps.h"
#include "simulation/trajectory_noise.h"

// Sequential kernels for shots run side by side: each shot owns its thread, so nothing here goes
// through the worker pool. The loops run in ascending index order; a shot's result depends on its
// engine alone. Products are written out in real arithmetic (re*re - im*im, ...), so no complex
// multiplication takes the library's NaN-checking path.
namespace vorn::internal {
namespace {

using Amplitude = std::complex<double>;

// j with a zero bit inserted at each of the ascending positions.
inline std::size_t deposit(std::size_t j, const std::size_t* sorted, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t p = sorted[i];
        j = ((j >> p) << (p + 1)) | (j & ((std::size_t{1} << p) - 1));
    }
    return j;
}

void apply_one(Amplitude* a, std::size_t size, std::size_t slot, const Amplitude* m) {
    const std::size_t bit = std::size_t{1} << slot;
    const double m0r = m[0].real(), m0i = m[0].imag(), m1r = m[1].real(), m1i = m[1].imag();
    const double m2r = m[2].real(), m2i = m[2].imag(), m3r = m[3].real(), m3i = m[3].imag();
    double* d = reinterpret_cast<double*>(a);
    for (std::size_t base = 0; base < size; base += 2 * bit) {
        for (std::size_t i = base; i < base + bit; ++i) {
            double* p0 = d + 2 * i;
            double* p1 = d + 2 * (i + bit);
            const double x0r = p0[0], x0i = p0[1], x1r = p1[0], x1i = p1[1];
            p0[0] = (m0r * x0r - m0i * x0i) + (m1r * x1r - m1i * x1i);
            p0[1] = (m0r * x0i + m0i * x0r) + (m1r * x1i + m1i * x1r);
            p1[0] = (m2r * x0r - m2i * x0i) + (m3r * x1r - m3i * x1i);
            p1[1] = (m2r * x0i + m2i * x0r) + (m3r * x1i + m3i * x1r);
        }
    }
}

// Where the amplitudes a k-slot matrix mixes sit (slots[j] carries bit j of a matrix row): row r at
// base + offset[r], the bases being the indices with the k slots' bits clear, deposit(j, sorted, k)
// for j below size >> k.
template <std::size_t Dim>
struct Gather {
    std::array<std::size_t, Dim> offset{};
    std::array<std::size_t, 5> sorted{};
};

template <std::size_t Dim>
Gather<Dim> gather_of(const std::size_t* slots, std::size_t k) {
    Gather<Dim> g;
    for (std::size_t r = 0; r < Dim; ++r) {
        for (std::size_t j = 0; j < k; ++j)
            if ((r >> j) & 1u) g.offset[r] |= std::size_t{1} << slots[j];
    }
    for (std::size_t j = 0; j < k; ++j) {
        std::size_t i = j;
        for (; i > 0 && g.sorted[i - 1] > slots[j]; --i) g.sorted[i] = g.sorted[i - 1];
        g.sorted[i] = slots[j];
    }
    return g;
}

// Any k-qubit matrix: for each base index, gather the 2^k amplitudes, multiply, scatter.
template <std::size_t Dim>
void apply_dim(Amplitude* a, std::size_t size, const std::size_t* slots, std::size_t k, const Amplitude* m) {
    const auto [offset, sorted] = gather_of<Dim>(slots, k);
    const double* md = reinterpret_cast<const double*>(m);
    double* d = reinterpret_cast<double*>(a);
    std::array<double, 2 * Dim> in{};
    for (std::size_t j = 0; j < (size >> k); ++j) {
        const std::size_t base = deposit(j, sorted.data(), k);
        for (std::size_t c = 0; c < Dim; ++c) {
            in[2 * c] = d[2 * (base + offset[c])];
            in[2 * c + 1] = d[2 * (base + offset[c]) + 1];
        }
        for (std::size_t r = 0; r < Dim; ++r) {
            double re = 0.0, im = 0.0;
            const double* row = md + 2 * r * Dim;
            for (std::size_t c = 0; c < Dim; ++c) {
                re += row[2 * c] * in[2 * c] - row[2 * c + 1] * in[2 * c + 1];
                im += row[2 * c] * in[2 * c + 1] + row[2 * c + 1] * in[2 * c];
            }
            d[2 * (base + offset[r])] = re;
            d[2 * (base + offset[r]) + 1] = im;
        }
    }
}

// A matrix with one nonzero entry per row: output r is m[r][source[r]] times input source[r].
template <std::size_t Dim>
void apply_monomial(Amplitude* a, std::size_t size, const std::size_t* slots, std::size_t k,
                    const Amplitude* m, const std::uint8_t* source) {
    const auto [offset, sorted] = gather_of<Dim>(slots, k);
    std::array<double, 2 * Dim> factor{};
    std::array<bool, Dim> one{};
    for (std::size_t r = 0; r < Dim; ++r) {
        const Amplitude e = m[r * Dim + source[r]];
        factor[2 * r] = e.real();
        factor[2 * r + 1] = e.imag();
        one[r] = e == Amplitude{1.0, 0.0};
    }
    std::array<Amplitude, Dim> in{};
    for (std::size_t j = 0; j < (size >> k); ++j) {
        const std::size_t base = deposit(j, sorted.data(), k);
        for (std::size_t c = 0; c < Dim; ++c) in[c] = a[base + offset[c]];
        for (std::size_t r = 0; r < Dim; ++r) {
            const Amplitude x = in[source[r]];
            a[base + offset[r]] = one[r] ? x
                                         : Amplitude{factor[2 * r] * x.real() - factor[2 * r + 1] * x.imag(),
                                                     factor[2 * r] * x.imag() + factor[2 * r + 1] * x.real()};
        }
    }
}

void apply_many(Amplitude* a, std::size_t size, const std::size_t* slots, std::size_t k, const Amplitude* m) {
    switch (k) {
        case 2:
            return apply_dim<4>(a, size, slots, k, m);
        case 3:
            return apply_dim<8>(a, size, slots, k, m);
        case 4:
            return apply_dim<16>(a, size, slots, k, m);
        default:
            return apply_dim<32>(a, size, slots, k, m);
    }
}

// Brings qubit q into the state as the new highest slot, holding its value.
void bring_in(ShotState& s, std::size_t q) {
    const std::size_t size = s.amplitudes.size();
    s.amplitudes.resize(2 * size);
    Amplitude* a = s.amplitudes.data();
    if (s.value[q] != 0) {
        std::copy(a, a + size, a + size);
        std::fill(a, a + size, Amplitude{});
    } else {
        std::fill(a + size, a + 2 * size, Amplitude{});
    }
    s.slot_of[q] = s.qubit_at.size();
    s.qubit_at.push_back(q);
}

// Brings the qubits of a gate or channel step into the state where they are out of it; slots[j] is
// then the slot of step.qubits[j].
void hold(ShotState& s, const Instruction& step, std::size_t* slots) {
    for (const std::size_t q : step.qubits) {
        if (s.slot_of[q] == ShotState::absent) bring_in(s, q);
    }
    for (std::size_t j = 0; j < step.qubits.size(); ++j) slots[j] = s.slot_of[step.qubits[j]];
}

// Measures qubit q: draws the outcome, keeps the matching half of the state renormalised, and
// takes the qubit out of the state with that value.
int measure_and_take_out(ShotState& s, std::size_t q, std::mt19937& engine) {
    const std::size_t slot = s.slot_of[q];
    if (slot == ShotState::absent) return s.value[q];
    Amplitude* a = s.amplitudes.data();
    const std::size_t size = s.amplitudes.size();
    const std::size_t bit = std::size_t{1} << slot;
    double p1 = 0.0;
    for (std::size_t base = bit; base < size; base += 2 * bit)
        for (std::size_t i = base; i < base + bit; ++i)
            p1 += a[i].real() * a[i].real() + a[i].imag() * a[i].imag();
    const int outcome = unit_draw(engine) < p1 ? 1 : 0;
    const double kept = outcome == 1 ? p1 : 1.0 - p1;
    const double scale = kept > 0.0 ? 1.0 / std::sqrt(kept) : 0.0;
    // In place: the kept amplitude of new index j sits at an old index >= j.
    const std::size_t from = outcome == 1 ? bit : 0;
    for (std::size_t j = 0; j < size / 2; ++j) {
        const std::size_t i = ((j >> slot) << (slot + 1)) | (j & (bit - 1)) | from;
        a[j] = a[i] * scale;
    }
    s.amplitudes.resize(size / 2);
    s.qubit_at.erase(s.qubit_at.begin() + static_cast<std::ptrdiff_t>(slot));
    for (std::size_t t = slot; t < s.qubit_at.size(); ++t) s.slot_of[s.qubit_at[t]] = t;
    s.slot_of[q] = ShotState::absent;
    s.value[q] = static_cast<std::uint8_t>(outcome);
    return outcome;
}

}  // namespace

ShotState compact_start(const State& state, const std::vector<std::size_t>& qubits, std::size_t n_qubits) {
    const std::size_t size = state.amplitudes.size();
    // A qubit is in the state when some amplitude with its bit set is not zero.
    std::size_t used = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (state.amplitudes[i] != Amplitude{}) used |= i;
    }
    ShotState start;
    start.slot_of.assign(n_qubits, ShotState::absent);
    start.value.assign(n_qubits, 0);
    std::vector<std::size_t> kept;  // bits of `state` kept, ascending
    for (std::size_t j = 0; j < qubits.size(); ++j) {
        if ((used >> j) & 1u) {
            start.slot_of[qubits[j]] = start.qubit_at.size();
            start.qubit_at.push_back(qubits[j]);
            kept.push_back(j);
        }
    }
    start.amplitudes.resize(std::size_t{1} << kept.size());
    // Amplitude i of the compact state: the index of `state` with i's bits spread over the kept
    // bits (every other bit zero).
    for (std::size_t i = 0; i < start.amplitudes.size(); ++i) {
        std::size_t full = 0;
        for (std::size_t t = 0; t < kept.size(); ++t) full |= ((i >> t) & 1u) << kept[t];
        start.amplitudes[i] = state.amplitudes[full];
    }
    return start;
}

std::vector<MonomialForm> monomial_forms(const std::vector<Instruction>& steps) {
    std::vector<MonomialForm> forms(steps.size());
    for (std::size_t s = 0; s < steps.size(); ++s) {
        const Instruction& step = steps[s];
        if (step.op != Instruction::Op::gate) continue;
        const std::size_t dim = std::size_t{1} << step.qubits.size();
        MonomialForm& form = forms[s];
        form.monomial = true;
        for (std::size_t r = 0; r < dim && form.monomial; ++r) {
            std::size_t nonzero = 0;
            for (std::size_t c = 0; c < dim; ++c) {
                if (step.matrix[r * dim + c] != Amplitude{}) {
                    ++nonzero;
                    form.source[r] = static_cast<std::uint8_t>(c);
                }
            }
            if (nonzero != 1) form.monomial = false;
        }
    }
    return forms;
}

std::size_t most_qubits_held(const std::vector<Instruction>& steps, const ShotState& start) {
    std::vector<bool> held(start.slot_of.size(), false);
    std::size_t count = start.qubit_at.size(), most = count;
    for (std::size_t q : start.qubit_at) held[q] = true;
    std::size_t conditioned_until = 0;  // steps before this index belong to a condition
    for (std::size_t s = 0; s < steps.size(); ++s) {
        const Instruction& step = steps[s];
        switch (step.op) {
            case Instruction::Op::condition:
                conditioned_until = std::max(conditioned_until, s + 1 + step.skip);
                break;
            case Instruction::Op::readout:
            case Instruction::Op::probe:  // not among a shot's steps
            case Instruction::Op::fence:
            case Instruction::Op::block_edge:
                break;
            case Instruction::Op::gate:
            case Instruction::Op::channel:  // brings its qubits in, as a gate does
                for (const std::size_t q : step.qubits) {
                    if (!held[q]) {
                        held[q] = true;
                        most = std::max(most, ++count);
                    }
                }
                break;
            case Instruction::Op::measure:
            case Instruction::Op::reset:
                if (s >= conditioned_until && held[step.qubits[0]]) {
                    held[step.qubits[0]] = false;
                    --count;
                }
                break;
        }
    }
    return most;
}

void run_trajectory(const std::vector<Instruction>& steps, const std::vector<MonomialForm>& forms,
                    ShotState& work, std::mt19937& engine, std::uint8_t* row) {
    std::array<std::size_t, 5> slots{};
    for (std::size_t s = 0; s < steps.size(); ++s) {
        const Instruction& step = steps[s];
        switch (step.op) {
            case Instruction::Op::gate: {
                hold(work, step, slots.data());
                Amplitude* a = work.amplitudes.data();
                const std::size_t size = work.amplitudes.size();
                const std::size_t k = step.qubits.size();
                const MonomialForm& form = forms[s];
                if (form.monomial && k == 2) {
                    apply_monomial<4>(a, size, slots.data(), 2, step.matrix.data(), form.source.data());
                } else if (form.monomial && k == 3) {
                    apply_monomial<8>(a, size, slots.data(), 3, step.matrix.data(), form.source.data());
                } else if (k == 1) {
                    apply_one(a, size, slots[0], step.matrix.data());
                } else {
                    apply_many(a, size, slots.data(), k, step.matrix.data());
                }
                break;
            }
            case Instruction::Op::measure:
                row[step.clbit] =
                    static_cast<std::uint8_t>(measure_and_take_out(work, step.qubits[0], engine));
                break;
            case Instruction::Op::reset:
                measure_and_take_out(work, step.qubits[0], engine);
                work.value[step.qubits[0]] = 0;
                break;
            case Instruction::Op::channel:
                hold(work, step, slots.data());
                apply_channel(work.amplitudes.data(), work.amplitudes.size(), step, slots.data(), engine);
                break;
            case Instruction::Op::readout:
                apply_readout(row, step, engine);
                break;
            case Instruction::Op::condition:
                if (!condition_holds(step, row)) s += step.skip;
                break;
            case Instruction::Op::probe:  // not among a shot's steps
            case Instruction::Op::fence:
            case Instruction::Op::block_edge:
                break;
        }
    }
}

}  // namespace vorn::internal
