#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "circuit/built_records.h"
#include "circuit/gate_catalog.h"
#include "circuit/messages.h"
#include "vorn/circuit.h"

// The byte form of a circuit, used by pickling and by anything that ships circuits between
// processes. Layout (all integers little-endian, angles as the bits of their IEEE doubles, so a
// round trip is exact to the last bit):
//
//   "VORNCIRC"                        8 bytes
//   u32 format version                see format_version
//   u32 gate kinds the writer knew    kinds below this number were known to the writer
//   u64 checksum                      FNV-1a over every byte after this field
//   u64 number of circuits T          T >= 1
//   T circuits; the last one is the circuit itself, the others are block sub-circuits, each listed
//   once (shared sub-circuits stay shared), before every circuit whose blocks refer to it, and
//   held by at least one of them.
//
//   circuit: u64 n_qubits, u64 n_clbits, u32 flags, str name, [parameters], u64 record count,
//            records
//            flags: bit 0 set when measurements collapse where they stand, bit 1 when records
//            hold angle expressions (then the parameter list follows the name, and every record
//            ends with its expressions)
//   record:  u32 kind, u64 count + u64 qubits, u64 count + u64 angle bits, str label, u64 clbit,
//            u64 sub (0: none, k: circuit k - 1 of the list), [expressions]
//   parameters:  u64 count + (str name, u64 identity) each
//   expressions: u64 count (0, or the angle count) + (u64 constant bits, u64 term count +
//                (u64 parameter index, u64 coefficient bits) each) each
//   str:     u64 byte count + bytes
//
// A circuit without parameters is written exactly as before the expressions existed, so its bytes
// (and their format version) are unchanged; a build older than the expressions refuses a circuit
// with them for its unknown flag.
//
// Every record is written through the same generic fields whatever its kind, so a new gate kind
// needs nothing here. A new field of Gate or Circuit does: write and read it below, raise
// format_version, and keep reading the older versions (where the field takes its default).
namespace vorn {
namespace {

constexpr std::string_view magic = "VORNCIRC";
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr std::uint64_t idle_allowance = std::uint64_t{1} << 12;
#else
constexpr std::uint64_t idle_allowance = max_idle_loaded_qubits;
#endif
constexpr std::uint32_t format_version = 1;
constexpr std::size_t header_size = magic.size() + 4 + 4 + 8;

// Kinds 0 .. known_kind_count() - 1 are the ones this build knows.
std::uint32_t known_kind_count() { return internal::kind_count; }

std::uint64_t checksum(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3u;
    }
    return hash;
}

std::string damaged(std::string_view why) {
    if (why.starts_with("vorn: ")) why.remove_prefix(6);
    return "vorn: the circuit bytes are damaged: " + std::string(why);
}

class Writer {
public:
    std::string bytes;

    void u32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(v >> (8 * i)));
    }
    void u64(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>(v >> (8 * i)));
    }
    void text(const std::string& s) {
        u64(s.size());
        bytes += s;
    }
};

class Reader {
public:
    explicit Reader(std::string_view bytes) : rest_(bytes) {}

    bool done() const { return rest_.empty(); }

    std::uint32_t u32() { return static_cast<std::uint32_t>(take(4)); }
    std::uint64_t u64() { return take(8); }

    // A count of items each at least `item_size` bytes long: one larger than the bytes left could
    // hold is refused before anything is reserved for it.
    std::size_t count(std::size_t item_size) {
        const std::uint64_t n = u64();
        if (n > rest_.size() / item_size)
            throw std::invalid_argument(damaged("a count exceeds the bytes left"));
        return static_cast<std::size_t>(n);
    }

    std::string text() {
        const std::size_t n = count(1);
        std::string s(rest_.substr(0, n));
        rest_.remove_prefix(n);
        return s;
    }

private:
    std::uint64_t take(int width) {
        if (rest_.size() < static_cast<std::size_t>(width))
            throw std::invalid_argument(damaged("they end early"));
        std::uint64_t v = 0;
        for (int i = 0; i < width; ++i) v |= std::uint64_t{static_cast<unsigned char>(rest_[i])} << (8 * i);
        rest_.remove_prefix(width);
        return v;
    }

    std::string_view rest_;
};

// The distinct sub-circuits reachable from `root`, each after every sub-circuit it holds, then root.
// Walked with an explicit stack, so nesting depth costs no native stack.
std::vector<const Circuit*> circuits_in_order(const Circuit& root) {
    struct Open {
        const Circuit* circuit;
        std::size_t next;  // the next node to look at
    };
    std::vector<const Circuit*> order;
    std::unordered_map<const Circuit*, bool> seen;  // true once listed, false while open
    std::vector<Open> stack{{&root, 0}};
    seen[&root] = false;
    while (!stack.empty()) {
        Open& top = stack.back();
        const std::vector<DagNode>& nodes = top.circuit->dag().nodes;
        if (top.next == nodes.size()) {
            seen[top.circuit] = true;
            order.push_back(top.circuit);
            stack.pop_back();
            continue;
        }
        const Gate& gate = nodes[top.next++].gate;
        if (!gate.sub) continue;
        const auto found = seen.find(gate.sub.get());
        if (found == seen.end()) {
            seen[gate.sub.get()] = false;
            stack.push_back({gate.sub.get(), 0});
        } else if (!found->second) {
            throw std::invalid_argument(internal::self_block_message("vorn: ", gate.label));
        }
    }
    return order;
}

constexpr std::uint32_t collapse_flag = 1;
constexpr std::uint32_t expressions_flag = 2;

bool holds_expressions(const Circuit& circuit) {
    for (const DagNode& node : circuit.dag().nodes)
        if (node.gate.symbolic()) return true;
    return false;
}

void write_expressions(Writer& out, const Gate& gate, const std::vector<Parameter>& parameters) {
    out.u64(gate.angle_exprs.size());
    for (const AngleExpr& expr : gate.angle_exprs) {
        out.u64(std::bit_cast<std::uint64_t>(expr.constant));
        out.u64(expr.terms.size());
        for (const AngleTerm& term : expr.terms) {
            std::size_t k = 0;
            while (!(parameters[k] == term.parameter)) ++k;  // every term's parameter is listed
            out.u64(k);
            out.u64(std::bit_cast<std::uint64_t>(term.coefficient));
        }
    }
}

void write_record(Writer& out, const Gate& gate,
                  const std::unordered_map<const Circuit*, std::size_t>& index) {
    out.u32(static_cast<std::uint32_t>(gate.kind));
    out.u64(gate.qubits.size());
    for (std::size_t q : gate.qubits) out.u64(q);
    out.u64(gate.params.size());
    for (double angle : gate.params) out.u64(std::bit_cast<std::uint64_t>(angle));
    out.text(gate.label);
    out.u64(gate.clbit);
    out.u64(gate.sub ? index.at(gate.sub.get()) + 1 : 0);
}

// Reads the list of circuits after the header. Every sub-circuit must be held by a record of a later
// circuit, as the writer lists them, and the qubits of all circuits together must fit the
// allowance: idle qubits up to idle_allowance, one more for every 8 bytes.
class ListReader {
public:
    ListReader(std::string_view body, std::size_t total_size, std::uint32_t writer_kinds, BytesCheck check,
               internal::NoiseRecordCheck noise_check)
        : in_(body),
          qubits_left_(idle_allowance + total_size / 8),
          total_size_(total_size),
          writer_kinds_(writer_kinds),
          check_(check),
          noise_check_(noise_check) {}

    Circuit read() {
        // The smallest circuit: two counts, the flags, an empty name and a record count.
        const std::size_t n_circuits = in_.count(8 + 8 + 4 + 8 + 8);
        if (n_circuits == 0) throw std::invalid_argument(damaged("they hold no circuit"));
        earlier_.reserve(n_circuits - 1);
        held_.assign(n_circuits - 1, false);
        for (std::size_t i = 0; i + 1 < n_circuits; ++i)
            earlier_.push_back(std::make_shared<const Circuit>(circuit()));
        Circuit top = circuit();
        if (!in_.done()) throw std::invalid_argument(damaged("bytes follow the circuit"));
        if (std::find(held_.begin(), held_.end(), false) != held_.end())
            throw std::invalid_argument(damaged("a sub-circuit is listed that no record holds"));
        return top;
    }

private:
    // The next circuit of the list; the ones before it, which its records may hold, are read.
    Circuit circuit() {
        const std::uint64_t n_qubits = in_.u64();
        if (n_qubits > qubits_left_) {
            // The sum may not fit; the most that does stands for it.
            constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
            const std::uint64_t asked = n_qubits > most - asked_ ? most : asked_ + n_qubits;
            throw std::invalid_argument(internal::loaded_qubits_message(
                asked, total_size_, idle_allowance + total_size_ / 8, idle_allowance));
        }
        qubits_left_ -= n_qubits;
        asked_ += n_qubits;
        const std::uint64_t n_clbits = in_.u64();
        const std::uint32_t flags = in_.u32();
        if (flags > (collapse_flag | expressions_flag))
            throw std::invalid_argument(damaged("a circuit has unknown flags"));
        std::string name = in_.text();
        if (check_ == BytesCheck::built && !internal::valid_utf8(name))
            throw std::invalid_argument(internal::unbuilt_message("a circuit name that is not UTF-8"));
        Circuit circuit(n_qubits, std::move(name));
        circuit.set_measurements_collapse((flags & collapse_flag) != 0);
        expressions_ = (flags & expressions_flag) != 0;
        parameters_.clear();
        if (expressions_) {
            parameters_.resize(in_.count(8 + 8));
            for (Parameter& parameter : parameters_) {
                parameter.name = in_.text();
                parameter.id = in_.u64();
            }
        }
        // The smallest record: kind, two empty lists, an empty label, clbit and sub.
        const std::size_t n_records = in_.count(4 + 8 + 8 + 8 + 8 + 8);
        for (std::size_t r = 0; r < n_records; ++r) {
            Gate gate = record();
            if (check_ == BytesCheck::built) internal::require_built_record(gate, n_clbits, noise_check_);
            try {
                circuit.add(std::move(gate));
            } catch (const std::invalid_argument& error) {
                throw std::invalid_argument(damaged(error.what()));
            } catch (const std::out_of_range& error) {
                throw std::invalid_argument(damaged(error.what()));
            }
        }
        circuit.declare_clbits(n_clbits);
        return circuit;
    }

    Gate record() {
        Gate gate;
        const std::uint32_t kind = in_.u32();
        if (kind >= known_kind_count() && kind < writer_kinds_) {
            throw std::invalid_argument("vorn: the circuit holds gate kind " + std::to_string(kind) +
                                        ", written by a newer Vorn; this one knows kinds 0 to " +
                                        std::to_string(known_kind_count() - 1));
        }
        gate.kind = static_cast<GateKind>(kind);
        gate.qubits.resize(in_.count(8));
        for (std::size_t& q : gate.qubits) q = in_.u64();
        gate.params.resize(in_.count(8));
        for (double& angle : gate.params) angle = std::bit_cast<double>(in_.u64());
        gate.label = in_.text();
        gate.clbit = in_.u64();
        const std::uint64_t sub = in_.u64();
        if (sub > earlier_.size())
            throw std::invalid_argument(damaged("a block names a circuit not yet read"));
        if (sub != 0) {
            gate.sub = earlier_[sub - 1];
            held_[sub - 1] = true;
        }
        if (expressions_) expressions(gate);
        return gate;
    }

    void expressions(Gate& gate) {
        gate.angle_exprs.resize(in_.count(8 + 8));
        for (AngleExpr& expr : gate.angle_exprs) {
            expr.constant = std::bit_cast<double>(in_.u64());
            expr.terms.resize(in_.count(8 + 8));
            for (AngleTerm& term : expr.terms) {
                const std::uint64_t k = in_.u64();
                if (k >= parameters_.size())
                    throw std::invalid_argument(damaged("an angle names a parameter that is not listed"));
                term.parameter = parameters_[k];
                term.coefficient = std::bit_cast<double>(in_.u64());
            }
        }
    }

    Reader in_;
    std::uint64_t qubits_left_;
    std::uint64_t asked_ = 0;
    std::size_t total_size_;
    std::uint32_t writer_kinds_;
    BytesCheck check_;
    internal::NoiseRecordCheck noise_check_;
    std::vector<std::shared_ptr<const Circuit>> earlier_;
    std::vector<bool> held_;
    bool expressions_ = false;             // the circuit being read has the expressions flag
    std::vector<Parameter> parameters_;    // and this parameter list
};

}  // namespace

std::string circuit_to_bytes(const Circuit& circuit) {
    const std::vector<const Circuit*> order = circuits_in_order(circuit);
    std::unordered_map<const Circuit*, std::size_t> index;
    for (std::size_t i = 0; i < order.size(); ++i) index[order[i]] = i;

    Writer body;
    body.u64(order.size());
    for (const Circuit* c : order) {
        body.u64(c->n_qubits());
        body.u64(c->n_clbits());
        const bool expressions = holds_expressions(*c);
        body.u32((c->measurements_collapse() ? collapse_flag : 0) | (expressions ? expressions_flag : 0));
        body.text(c->name());
        // Only the parameters of this circuit's own records: a sub-circuit lists its own.
        std::vector<Parameter> parameters;
        if (expressions) {
            for (const DagNode& node : c->dag().nodes)
                for (const AngleExpr& expr : node.gate.angle_exprs)
                    for (const AngleTerm& term : expr.terms)
                        if (std::find(parameters.begin(), parameters.end(), term.parameter) == parameters.end())
                            parameters.push_back(term.parameter);
            body.u64(parameters.size());
            for (const Parameter& parameter : parameters) {
                body.text(parameter.name);
                body.u64(parameter.id);
            }
        }
        body.u64(c->dag().nodes.size());
        for (const DagNode& node : c->dag().nodes) {
            write_record(body, node.gate, index);
            if (expressions) write_expressions(body, node.gate, parameters);
        }
    }

    Writer out;
    out.bytes.reserve(header_size + body.bytes.size());
    out.bytes += magic;
    out.u32(format_version);
    out.u32(known_kind_count());
    out.u64(checksum(body.bytes));
    out.bytes += body.bytes;
    return std::move(out.bytes);
}

Circuit internal::read_circuit_bytes(std::string_view bytes, BytesCheck check, NoiseRecordCheck noise_check) {
    if (bytes.substr(0, magic.size()) != magic) {
        throw std::invalid_argument("vorn: these bytes do not hold a circuit (they lack its header)");
    }
    Reader in(bytes.substr(magic.size()));
    const std::uint32_t version = in.u32();
    if (version > format_version || version == 0) {
        throw std::invalid_argument("vorn: the circuit was saved in format version " +
                                    std::to_string(version) + ", but this Vorn reads versions 1 to " +
                                    std::to_string(format_version));
    }
    const std::uint32_t writer_kinds = in.u32();
    const std::uint64_t sum = in.u64();
    if (bytes.size() < header_size || checksum(bytes.substr(header_size)) != sum) {
        throw std::invalid_argument(damaged("the checksum does not match"));
    }
    return ListReader(bytes.substr(header_size), bytes.size(), writer_kinds, check, noise_check).read();
}

Circuit circuit_from_bytes(std::string_view bytes) {
    return internal::read_circuit_bytes(bytes, BytesCheck::stored, nullptr);
}

}  // namespace vorn
