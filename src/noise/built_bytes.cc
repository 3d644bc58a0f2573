#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "circuit/built_records.h"
#include "circuit/circuit_bytes.h"
#include "circuit/messages.h"
#include "noise/channel_record.h"
#include "vorn/noise.h"

// circuit_from_bytes with a choice of strictness. The circuit model reads the bytes and checks
// every record it defines; a noise record's channel is this subsystem's to read, so the strict
// reading is put together here and checks those records itself.
namespace vorn {
namespace {

[[noreturn]] void refuse(const std::string& what) {
    throw std::invalid_argument(internal::unbuilt_message(what));
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::bit_cast<std::uint64_t>(a[i]) != std::bit_cast<std::uint64_t>(b[i])) return false;
    }
    return true;
}

// A noise record as Circuit::noise writes it: a channel that channel_of reads, on as many qubits as
// the channel has, whose parameters the builder would write to the very bit. A readout error as
// Circuit::readout_error writes it: one qubit, two probabilities, a bit the register can hold.
void require_built_noise_record(const Gate& gate, std::size_t) {
    if (gate.kind == GateKind::noise) {
        internal::require_unused_fields_empty(gate, "noise", {});
        Channel channel = [&gate] {
            try {
                return channel_of(gate);
            } catch (const std::invalid_argument&) {
                refuse("noise with parameters that hold no channel");
            }
        }();
        if (gate.qubits.size() != channel.n_qubits()) {
            refuse("noise on " + std::to_string(gate.qubits.size()) + " qubits with a " +
                   std::to_string(channel.n_qubits()) + "-qubit channel");
        }
        if (!same_bits(internal::channel_params(channel), gate.params))
            refuse("noise with parameters that Circuit::noise does not write");
        return;
    }
    internal::require_counts(gate, "readout_error", 1, 2);
    internal::require_unused_fields_empty(gate, "readout_error", {.clbit = true});
    if (gate.clbit == std::numeric_limits<std::size_t>::max())
        refuse("readout_error on classical bit " + std::to_string(gate.clbit));
    try {
        (void)ReadoutError(gate.params[0], gate.params[1]);
    } catch (const std::invalid_argument&) {
        refuse("readout_error with a probability outside [0, 1]");
    }
}

}  // namespace

Circuit circuit_from_bytes(std::string_view bytes, BytesCheck check) {
    switch (check) {
        case BytesCheck::stored:
            return circuit_from_bytes(bytes);
        case BytesCheck::built:
            return internal::read_circuit_bytes(bytes, check, &require_built_noise_record);
    }
    throw std::invalid_argument("vorn: unknown BytesCheck " +
                                std::to_string(static_cast<std::uint32_t>(check)));
}

}  // namespace vorn
