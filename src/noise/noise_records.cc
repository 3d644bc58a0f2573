/*
 * Turns channels into flat parameter lists for noise records and back, and builds the noise and
 * readout-error records that a circuit holds. channel_params writes the layout that channel_of
 * reads. channel_of checks every count and width before it calls a Channel factory, so a malformed
 * record throws invalid_argument instead of reading past its parameters.
 */
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

#include "circuit/messages.h"
#include "noise/channel_record.h"
#include "noise/messages.h"
#include "vorn/noise.h"

// The two record kinds of noise: building them, and reading a channel or a readout error back.
namespace vorn {
namespace {

using Form = Channel::Form;

// The number of parameters after [form, n_qubits] for the forms with a fixed count.
std::size_t fixed_parameter_count(Form form) {
    // Kraus has no fixed count; its length follows from the matrix count, which channel_of checks.
    switch (form) {
        case Form::depolarizing:
        case Form::bit_flip:
        case Form::phase_flip:
        case Form::amplitude_damping:
        case Form::phase_damping:
            return 1;
        case Form::pauli:
            return 3;
        case Form::kraus:
            break;
    }
    return 0;
}

// True for whole numbers from 0 to `limit`. NaN fails every comparison and so is refused.
bool is_small_count(double value, double limit) {
    return value >= 0.0 && value <= limit && value == std::floor(value);
}

}  // namespace

namespace internal {

std::vector<double> channel_params(const Channel& channel) {
    std::vector<double> params{static_cast<double>(channel.form()), static_cast<double>(channel.n_qubits())};
    if (channel.form() != Form::kraus) {
        // Depolarizing lists its width among its parameters too; the record keeps it once.
        params.push_back(channel.parameters()[0]);
        if (channel.form() == Form::pauli)
            params.insert(params.end(), channel.parameters().begin() + 1, channel.parameters().end());
        return params;
    }
    // A one-qubit Kraus channel with two matrices gives [form, 1, 2] followed by 16 doubles: four
    // entries per matrix, each as its real then its imaginary part.
    params.push_back(static_cast<double>(channel.kraus_matrices().size()));
    for (const Channel::Matrix& m : channel.kraus_matrices()) {
        for (const auto& a : m) {
            params.push_back(a.real());
            params.push_back(a.imag());
        }
    }
    return params;
}

}  // namespace internal

Channel channel_of(const Gate& gate) {
    const std::vector<double>& p = gate.params;
    const auto malformed = [] { return std::invalid_argument(internal::noise_record_message("vorn: ")); };
    // The form must be a whole number from 0 to 6 and the width a whole number from 1 to
    // max_kraus_qubits, and at least one parameter must follow them.
    if (gate.kind != GateKind::noise || p.size() < 3 || !is_small_count(p[0], 6.0) ||
        !is_small_count(p[1], static_cast<double>(Channel::max_kraus_qubits)) || p[1] < 1.0)
        throw malformed();
    const auto form = static_cast<Form>(static_cast<std::uint32_t>(p[0]));
    const auto n = static_cast<std::size_t>(p[1]);
    if (gate.qubits.size() < n) throw malformed();
    if (form != Form::kraus) {
        if (p.size() != 2 + fixed_parameter_count(form)) throw malformed();
        // Among the fixed forms, only depolarizing takes a width other than 1.
        if (form != Form::depolarizing && n != 1) throw malformed();
    }
    switch (form) {
        case Form::depolarizing:
            return Channel::depolarizing(p[2], n);
        case Form::bit_flip:
            return Channel::bit_flip(p[2]);
        case Form::phase_flip:
            return Channel::phase_flip(p[2]);
        case Form::pauli:
            return Channel::pauli(p[2], p[3], p[4]);
        case Form::amplitude_damping:
            return Channel::amplitude_damping(p[2]);
        case Form::phase_damping:
            return Channel::phase_damping(p[2]);
        case Form::kraus:
            break;
    }
    // Entries per matrix: 4 for one qubit, 16 for two.
    const std::size_t entries = std::size_t{1} << (2 * n);
    // Capping the count at the record's length keeps the size check below small. For a one-qubit
    // record [form, 1, 2, ...] the list must hold 3 + 2*4*2 = 19 values.
    if (!is_small_count(p[2], static_cast<double>(p.size())) || p[2] < 1.0) throw malformed();
    const auto count = static_cast<std::size_t>(p[2]);
    if (p.size() != 3 + 2 * entries * count) throw malformed();
    std::vector<Channel::Matrix> matrices(count, Channel::Matrix(entries));
    std::size_t at = 3;
    for (Channel::Matrix& m : matrices) {
        for (auto& a : m) {
            a = {p[at], p[at + 1]};
            at += 2;
        }
    }
    return Channel::kraus(std::move(matrices));
}

// Needs one qubit and at least two parameters; any further parameters are not read.
ReadoutError readout_error_of(const Gate& gate) {
    if (gate.kind != GateKind::readout_error || gate.qubits.empty() || gate.params.size() < 2)
        throw std::invalid_argument(internal::readout_record_message("vorn: "));
    return ReadoutError(gate.params[0], gate.params[1]);
}

// The record takes the qubits as given and the channel's parameters in channel_params' layout.
void Circuit::noise(const Channel& channel, const std::vector<std::size_t>& qubits) {
    if (qubits.size() != channel.n_qubits())
        throw std::invalid_argument(internal::channel_width_message(channel.n_qubits(), qubits.size()));
    Gate gate;
    gate.kind = GateKind::noise;
    gate.qubits = qubits;
    gate.params = internal::channel_params(channel);
    add(std::move(gate));
}

void Circuit::readout_error(const ReadoutError& error, std::size_t qubit, std::size_t clbit) {
    const ReadoutError checked(error.p1_given0, error.p0_given1);
    require_in_range(qubit);
    // A clbit equal to the largest size_t would make clbit + 1 wrap to 0 when the register width
    // is updated below.
    if (clbit + 1 == 0) throw std::out_of_range(internal::clbit_overflow_message(clbit));
    require_register_room(clbit);
    Gate gate;
    gate.kind = GateKind::readout_error;
    gate.qubits = {qubit};
    gate.clbit = clbit;
    gate.params = {checked.p1_given0, checked.p0_given1};
    add(std::move(gate));
    // A bit past the current register widens the register to clbit + 1.
    n_clbits_ = std::max(n_clbits_, clbit + 1);
}

}  // namespace vorn
