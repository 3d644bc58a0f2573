/*
 * Holds a noise model's rules and converts them to and from bytes. Channel rules attach a channel
 * to gate kinds, either on every qubit or on one ordered qubit list. Readout rules attach a
 * readout error to one qubit or to all of them. The add methods check their input before storing
 * it, and the lookups prefer rules on named qubits over rules on all qubits. Decoding replays each
 * rule through the same add methods, so bytes meet the same checks as calls.
 */
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "circuit/gate_catalog.h"
#include "noise/channel_record.h"
#include "noise/messages.h"
#include "vorn/noise.h"

namespace vorn {
namespace {

// Each kind must have a unitary matrix in the catalog or be reset, and must act on exactly as many
// qubits as the channel. An empty list, a measurement, or a two-qubit kind under a one-qubit
// channel throws.
void require_kinds(const Channel& channel, const std::vector<GateKind>& kinds) {
    if (kinds.empty()) throw std::invalid_argument(internal::empty_kinds_message);
    for (const GateKind kind : kinds) {
        const internal::GateInfo* info = internal::gate_info(kind);
        const bool gate = info != nullptr && (info->matrix != nullptr || kind == GateKind::reset);
        if (!gate) throw std::invalid_argument(internal::model_kind_message(std::string(kind_name(kind))));
        if (info->n_qubits != channel.n_qubits())
            throw std::invalid_argument(
                internal::model_width_message(channel.n_qubits(), info->name, info->n_qubits));
    }
}

bool names(const std::vector<GateKind>& kinds, GateKind kind) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// The byte form: "vornnoise", a version, then every rule and readout rule as little-endian words
// and doubles. Channels are written as their record's parameters (channel_params).
constexpr char magic[] = "vornnoise";
// Bytes whose version word differs from this are refused.
constexpr std::uint32_t version = 1;

// Appends little-endian words to `out`: u64(1) adds the byte 01 and then seven zero bytes. f64
// writes a double's bit pattern the same way, so the value reads back bit for bit.
class Writer {
public:
    void u64(std::uint64_t value) {
        for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xffu));
    }
    void f64(double value) {
        std::uint64_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        u64(bits);
    }
    std::string out;
};

class Reader {
public:
    explicit Reader(const std::string& bytes) : bytes_(bytes) {}
    std::uint64_t u64() {
        // Fewer than 8 bytes left means the input ends mid-word. The subtraction cannot wrap,
        // because at_ never passes the end.
        if (bytes_.size() - at_ < 8) throw std::invalid_argument(internal::model_bytes_message);
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i)
            value |= std::uint64_t{static_cast<unsigned char>(bytes_[at_ + i])} << (8 * i);
        at_ += 8;
        return value;
    }
    double f64() {
        const std::uint64_t bits = u64();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // A count that the remaining bytes can hold, at `each` bytes an entry at least.
    std::size_t count(std::size_t each) {
        const std::uint64_t value = u64();
        // Bounds a declared count by what could still follow, so a damaged count throws instead of
        // sizing a huge vector. With 40 bytes left and 8 bytes per entry, any count above 5 is
        // refused.
        if (value > (bytes_.size() - at_) / each) throw std::invalid_argument(internal::model_bytes_message);
        return static_cast<std::size_t>(value);
    }
    bool done() const { return at_ == bytes_.size(); }
    // Moves without a bounds check; the one caller has already checked that the magic fits.
    void skip(std::size_t n) { at_ += n; }

private:
    const std::string& bytes_;
    std::size_t at_ = 0;
};

}  // namespace

// Appends without merging: two rules for the same kinds both stay, and channels_after returns both
// in order.
void NoiseModel::add_all_qubit_error(const Channel& channel, const std::vector<GateKind>& kinds) {
    require_kinds(channel, kinds);
    rules_.push_back(Rule{channel, kinds, {}, true});
}

void NoiseModel::add_error(const Channel& channel, const std::vector<GateKind>& kinds,
                           const std::vector<std::size_t>& qubits) {
    require_kinds(channel, kinds);
    if (qubits.size() != channel.n_qubits())
        throw std::invalid_argument(internal::channel_width_message(channel.n_qubits(), qubits.size()));
    for (std::size_t i = 0; i < qubits.size(); ++i)
        for (std::size_t j = i + 1; j < qubits.size(); ++j)
            if (qubits[i] == qubits[j])
                throw std::invalid_argument("vorn: a gate cannot act on qubit " + std::to_string(qubits[i]) +
                                            " more than once");
    rules_.push_back(Rule{channel, kinds, qubits, false});
}

// Each listed qubit drops its earlier per-qubit rule before the new rule is added, so the latest
// error wins. A qubit listed twice ends with one rule, and all-qubit rules are untouched.
void NoiseModel::add_readout_error(const ReadoutError& error, const std::vector<std::size_t>& qubits) {
    const ReadoutError checked(error.p1_given0, error.p0_given1);
    for (const std::size_t q : qubits) {
        std::erase_if(readout_rules_, [&](const ReadoutRule& r) { return !r.all_qubits && r.qubit == q; });
        readout_rules_.push_back(ReadoutRule{checked, false, q});
    }
}

void NoiseModel::add_all_qubit_readout_error(const ReadoutError& error) {
    const ReadoutError checked(error.p1_given0, error.p0_given1);
    std::erase_if(readout_rules_, [](const ReadoutRule& r) { return r.all_qubits; });
    readout_rules_.push_back(ReadoutRule{checked, true, 0});
}

// A per-qubit rule applies when its qubit list equals the first entries of `qubits`, in order: a
// rule on {0, 1} matches a gate on (0, 1) but not one on (1, 0). If any per-qubit rule matches,
// only those channels come back; otherwise every all-qubit rule naming the kind does.
std::vector<const Channel*> NoiseModel::channels_after(GateKind kind,
                                                       const std::vector<std::size_t>& qubits) const {
    std::vector<const Channel*> local;
    std::vector<const Channel*> everywhere;
    for (const Rule& rule : rules_) {
        if (!names(rule.kinds, kind)) continue;
        if (rule.all_qubits) {
            everywhere.push_back(&rule.channel);
        } else if (qubits.size() >= rule.qubits.size() &&
                   std::equal(rule.qubits.begin(), rule.qubits.end(), qubits.begin())) {
            local.push_back(&rule.channel);
        }
    }
    return local.empty() ? everywhere : local;
}

const ReadoutError* NoiseModel::readout_error_for(std::size_t qubit) const {
    const ReadoutError* everywhere = nullptr;
    for (const ReadoutRule& rule : readout_rules_) {
        // A per-qubit match returns at once. add_readout_error leaves at most one such rule per
        // qubit, so their order does not matter.
        if (!rule.all_qubits && rule.qubit == qubit) return &rule.error;
        if (rule.all_qubits) everywhere = &rule.error;
    }
    return everywhere;
}

// Layout: magic, version and rule count. Each rule then gives its parameter count and parameters,
// its kind count and kinds, the all-qubits flag, and its qubit count and qubits. Then come the
// readout rule count and, for each readout rule, two probabilities, the flag and the qubit. Every
// number takes eight bytes.
std::string noise_model_to_bytes(const NoiseModel& model) {
    Writer w;
    w.out.append(magic, sizeof magic - 1);
    w.u64(version);
    w.u64(model.rules().size());
    for (const NoiseModel::Rule& rule : model.rules()) {
        const std::vector<double> params = internal::channel_params(rule.channel);
        w.u64(params.size());
        for (const double p : params) w.f64(p);
        w.u64(rule.kinds.size());
        for (const GateKind kind : rule.kinds) w.u64(static_cast<std::uint32_t>(kind));
        w.u64(rule.all_qubits ? 1 : 0);
        w.u64(rule.qubits.size());
        for (const std::size_t q : rule.qubits) w.u64(q);
    }
    w.u64(model.readout_rules().size());
    for (const NoiseModel::ReadoutRule& rule : model.readout_rules()) {
        w.f64(rule.error.p1_given0);
        w.f64(rule.error.p0_given1);
        w.u64(rule.all_qubits ? 1 : 0);
        w.u64(rule.qubit);
    }
    return w.out;
}

NoiseModel noise_model_from_bytes(const std::string& bytes) {
    const std::size_t head = sizeof magic - 1;
    if (bytes.size() < head || bytes.compare(0, head, magic) != 0)
        throw std::invalid_argument(internal::model_bytes_message);
    Reader r(bytes);
    r.skip(head);
    if (r.u64() != version) throw std::invalid_argument(internal::model_bytes_message);
    NoiseModel model;
    const std::size_t n_rules = r.count(8);
    for (std::size_t i = 0; i < n_rules; ++i) {
        Gate record;
        record.kind = GateKind::noise;
        record.params.resize(r.count(8));
        for (double& p : record.params) p = r.f64();
        // channel_of requires as many qubit entries as the record's width, which it caps at
        // max_kraus_qubits; this many zeros meets that for every width.
        record.qubits.assign(Channel::max_kraus_qubits, 0);
        const Channel channel = channel_of(record);
        std::vector<GateKind> kinds(r.count(8));
        for (GateKind& kind : kinds) kind = static_cast<GateKind>(static_cast<std::uint32_t>(r.u64()));
        const bool all_qubits = r.u64() != 0;
        std::vector<std::size_t> qubits(r.count(8));
        for (std::size_t& q : qubits) q = static_cast<std::size_t>(r.u64());
        if (all_qubits) {
            // Replayed through the add methods, so the kinds and the qubit list are checked again
            // and the rules keep their written order.
            model.add_all_qubit_error(channel, kinds);
        } else {
            model.add_error(channel, kinds, qubits);
        }
    }
    // Each readout rule takes exactly 32 bytes: two doubles and two words.
    const std::size_t n_readout = r.count(32);
    for (std::size_t i = 0; i < n_readout; ++i) {
        const double p10 = r.f64();
        const double p01 = r.f64();
        const bool all_qubits = r.u64() != 0;
        const std::size_t qubit = static_cast<std::size_t>(r.u64());
        if (all_qubits) {
            model.add_all_qubit_readout_error(ReadoutError(p10, p01));
        } else {
            model.add_readout_error(ReadoutError(p10, p01), {qubit});
        }
    }
    if (!r.done()) throw std::invalid_argument(internal::model_bytes_message);
    return model;
}

}  // namespace vorn
