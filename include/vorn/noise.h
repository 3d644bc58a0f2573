#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vorn/circuit.h"
#include "vorn/export.h"

// Noise: channels (completely positive, trace-preserving maps) as values, readout errors on
// measurements, and a model that attaches both to the gates and measurements of a circuit.
// Circuits carry noise as two record kinds, GateKind::noise and GateKind::readout_error; the
// back ends see only those records, never a model (with_noise turns a model into them).
namespace vorn {

// A channel on one or more qubits, given by its Kraus matrices K_i (rho -> sum_i K_i rho K_i^dagger)
// and, for the Pauli channels, by the probability of each Pauli string. Immutable once made; every
// factory validates its arguments and throws std::invalid_argument ("vorn: ...") otherwise.
class VORN_API Channel {
public:
    using Matrix = std::vector<std::complex<double>>;

    // How the channel was made; the parameters() of each form are its factory's arguments.
    enum class Form : std::uint32_t {
        depolarizing = 0,       // [p, n_qubits]
        bit_flip = 1,           // [p]
        phase_flip = 2,         // [p]
        pauli = 3,              // [px, py, pz]
        amplitude_damping = 4,  // [gamma]
        phase_damping = 5,      // [lambda]
        kraus = 6,              // [] (the matrices are the channel)
    };

    // rho -> (1 - p) rho + p Tr(rho) I / 2^n on n = 1 or 2 qubits; p in [0, 1]. As a Pauli channel:
    // each of the 4^n Pauli strings with probability p / 4^n, the identity with the rest.
    static Channel depolarizing(double p, std::size_t n_qubits = 1);
    static Channel bit_flip(double p);    // X with probability p
    static Channel phase_flip(double p);  // Z with probability p
    // X, Y, Z with probabilities px, py, pz (each in [0, 1], sum at most 1), I with the rest.
    static Channel pauli(double px, double py, double pz);
    // K0 = [[1, 0], [0, sqrt(1 - gamma)]], K1 = [[0, sqrt(gamma)], [0, 0]].
    static Channel amplitude_damping(double gamma);
    // K0 = diag(1, sqrt(1 - lambda)), K1 = diag(0, sqrt(lambda)).
    static Channel phase_damping(double lambda);
    // Any channel on 1 to max_kraus_qubits qubits: every matrix 2^n x 2^n row-major (bit j of a row
    // or column index is the channel's qubit j), at least one, and sum K^dagger K equal to the
    // identity within 1e-10 in every entry.
    static Channel kraus(std::vector<Matrix> matrices);

    static constexpr std::size_t max_kraus_qubits = 4;

    Form form() const { return form_; }
    const std::vector<double>& parameters() const { return parameters_; }
    std::size_t n_qubits() const { return n_qubits_; }
    const std::vector<Matrix>& kraus_matrices() const { return kraus_; }
    // True for the forms made of Pauli strings: depolarizing, bit flip, phase flip, pauli.
    bool is_pauli() const { return !pauli_.empty(); }
    // 4^n probabilities; entry sum_j p_j 4^j, with p_j in {0: I, 1: X, 2: Y, 3: Z} the Pauli on the
    // channel's qubit j. std::invalid_argument for a channel that is not a Pauli channel.
    const std::vector<double>& pauli_probabilities() const;
    // Short text for diagrams and repr: "depolarizing(0.01)", "amplitude_damping(0.1)", "kraus(3)".
    std::string name() const;

    friend bool operator==(const Channel& a, const Channel& b);

private:
    Channel() = default;

    Form form_ = Form::kraus;
    std::vector<double> parameters_;
    std::size_t n_qubits_ = 1;
    std::vector<Matrix> kraus_;
    std::vector<double> pauli_;
};

// A classical error on a measured bit: a 0 read as 1 with probability p1_given0, a 1 read as 0
// with probability p0_given1. Both in [0, 1], else std::invalid_argument.
struct VORN_API ReadoutError {
    double p1_given0 = 0.0;
    double p0_given1 = 0.0;

    ReadoutError() = default;
    ReadoutError(double p1_given0, double p0_given1);

    friend bool operator==(const ReadoutError& a, const ReadoutError& b) = default;
};

// Channels attached after gates, and readout errors attached to measurements, as a hardware
// description names them: for every gate of some kinds (on any qubits), for some kinds on given
// qubits, and a readout error on every qubit or on given qubits. For a gate, the rules given for
// its kind on exactly its qubits (in order) replace the all-qubit rules of its kind; several rules
// that apply follow the gate in the order they were added. A readout error given for a qubit
// replaces the all-qubit one; adding another for the same qubit replaces the earlier one.
class VORN_API NoiseModel {
public:
    struct Rule {
        Channel channel;
        std::vector<GateKind> kinds;
        std::vector<std::size_t> qubits;  // empty: every gate of the kinds
        bool all_qubits = true;

        friend bool operator==(const Rule& a, const Rule& b) = default;
    };
    struct ReadoutRule {
        ReadoutError error;
        bool all_qubits = true;
        std::size_t qubit = 0;

        friend bool operator==(const ReadoutRule& a, const ReadoutRule& b) = default;
    };

    // The kinds must be gates (unitary kinds or reset) acting on as many qubits as the channel.
    void add_all_qubit_error(const Channel& channel, const std::vector<GateKind>& kinds);
    // `qubits`: the gate's qubits in their order, as many as the channel's.
    void add_error(const Channel& channel, const std::vector<GateKind>& kinds,
                   const std::vector<std::size_t>& qubits);
    // Each listed qubit's measurements get `error`.
    void add_readout_error(const ReadoutError& error, const std::vector<std::size_t>& qubits);
    void add_all_qubit_readout_error(const ReadoutError& error);

    const std::vector<Rule>& rules() const { return rules_; }
    const std::vector<ReadoutRule>& readout_rules() const { return readout_rules_; }
    bool empty() const { return rules_.empty() && readout_rules_.empty(); }

    // The channels that follow a gate of `kind` on `qubits`, in order.
    std::vector<const Channel*> channels_after(GateKind kind, const std::vector<std::size_t>& qubits) const;
    // The readout error of a measurement of `qubit`, or null.
    const ReadoutError* readout_error_for(std::size_t qubit) const;

    friend bool operator==(const NoiseModel& a, const NoiseModel& b) = default;

private:
    std::vector<Rule> rules_;
    std::vector<ReadoutRule> readout_rules_;
};

// A self-contained, versioned byte form of a model (the Python module pickles through it);
// noise_model_from_bytes refuses damaged or foreign bytes with std::invalid_argument.
VORN_API std::string noise_model_to_bytes(const NoiseModel& model);
VORN_API NoiseModel noise_model_from_bytes(const std::string& bytes);

// The channel a GateKind::noise record carries; std::invalid_argument ("vorn: ...") for a record
// that no builder makes.
VORN_API Channel channel_of(const Gate& gate);
// The readout error a GateKind::readout_error record carries.
VORN_API ReadoutError readout_error_of(const Gate& gate);

// A new circuit with the model applied: blocks flattened onto the circuit's qubits (measurements
// inside blocks, which write no classical bit, are dropped), and after every gate the channels the
// model attaches to it as noise records, after every measurement its qubit's readout error as a
// readout_error record. Conditioned operations stay conditioned, with their own records treated
// the same way. Noise records already in the circuit stay where they are. A circuit whose blocks
// expand it past max_expanded_records is refused with std::invalid_argument.
VORN_API Circuit with_noise(const Circuit& circuit, const NoiseModel& model);

}  // namespace vorn
