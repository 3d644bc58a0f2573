#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/export.h"
#include "vorn/parameters.h"

namespace vorn {

class Circuit;
class Channel;
struct ReadoutError;

// A qubit index. Carries no reference to a circuit; `Circuit::qubit` hands out checked ones.
struct Qubit {
    std::size_t index = 0;
    Qubit(std::size_t i) : index(i) {}  // NOLINT(google-explicit-constructor): plain indices convert
};

// The numbering is fixed: other code tests ranges of these values and files store them (0..23 are
// the first unitary kinds, 24..27 the records that are not gates). The standard OpenQASM gates
// that the first 24 cannot express exactly come after them, from 28 on. Every kind's qubits,
// angles, matrix, Clifford action, text forms and Python builder are one row of a table
// (src/circuit/gate_catalog.cc): a new gate kind takes the next number, a row there, a builder
// below, and a test.
enum class GateKind : std::uint32_t {
    h = 0,
    x = 1,
    y = 2,
    z = 3,
    s = 4,
    sdg = 5,
    t = 6,
    tdg = 7,
    rx = 8,
    ry = 9,
    rz = 10,
    u = 11,
    ch = 12,
    cx = 13,
    cy = 14,
    cz = 15,
    crx = 16,
    cry = 17,
    crz = 18,
    cu = 19,
    cp = 20,
    swap = 21,
    ccx = 22,
    cswap = 23,
    measure = 24,
    barrier = 25,
    block = 26,
    probe = 27,
    id = 28,       // [qubit]: the identity
    sx = 29,       // [qubit]: the square root of x, e^{i pi/4} rx(pi/2)
    sxdg = 30,     // [qubit]: its inverse
    rxx = 31,      // [a, b], [theta]: exp(-i theta/2 X(x)X)
    rzz = 32,      // [a, b], [theta]: exp(-i theta/2 Z(x)Z)
    csx = 33,      // [control, target]: controlled sx
    cu4 = 34,      // [control, target], [theta, phi, lambda, gamma]: controlled e^{i gamma} u
    rccx = 35,     // [control1, control2, target]: Toffoli up to relative phases
    rc3x = 36,     // [control1, control2, control3, target]: three-control form of rccx
    c3x = 37,      // [control1, control2, control3, target]: x with three controls
    c3sqrtx = 38,  // [control1, control2, control3, target]: sx with three controls
    c4x = 39,      // [control1 .. control4, target]: x with four controls
    // Records that make a circuit dynamic (simulated shot by shot, see Method::Trajectory).
    reset = 40,        // [qubit]: measured where it stands and returned to |0>
    conditioned = 41,  // qubits, sub, params: `sub` placed on `qubits` as a block is, applied only
                       // when the condition holds; params = [value, bit 0, bit 1, ...] (condition_of)
    // Noise (vorn/noise.h): simulated shot by shot, each shot drawing one branch of every channel.
    noise = 42,          // qubits, params: a channel on the qubits; params encode it (channel_of)
    readout_error = 43,  // [qubit], clbit, [p1_given0, p0_given1]: flips the bit a measurement wrote
};

// One instruction. Qubits are stored in role order (controls first, target last); angles in the
// order theta, phi, lambda. `label`, `sub` and `clbit` mean something only for the kinds that use
// them (barrier/probe/block labels, the block's sub-circuit, the measured classical bit).
//
// `angle_exprs` is empty when every angle is a number, which is every record of a circuit without
// parameters. Otherwise it holds one expression per entry of `params`, at least one of them not a
// constant; `params` then holds each expression's constant part, and nothing that needs numbers
// reads it before the circuit is bound (Circuit::assign): every such call refuses a circuit with a
// free parameter.
struct Gate {
    GateKind kind = GateKind::h;
    std::vector<std::size_t> qubits;
    std::string label;
    std::shared_ptr<const Circuit> sub;
    std::size_t clbit = 0;
    std::vector<double> params;
    std::vector<AngleExpr> angle_exprs = {};

    bool symbolic() const { return !angle_exprs.empty(); }
};

// The condition of a conditioned record: it holds when classical bit bits[i] equals bit i of
// `value` for every i, as read in the shot so far.
struct Condition {
    std::vector<std::size_t> bits;
    std::uint64_t value = 0;
};

// The condition a conditioned record carries (empty for other records).
VORN_API Condition condition_of(const Gate& gate);

// The lower-case name of a kind ("h", "cx", "measure", "block", ...); "unknown" for a number past
// the kinds this build knows.
VORN_API std::string_view kind_name(GateKind kind);

struct DagNode {
    Gate gate;
    std::vector<std::size_t> preds;
    std::vector<std::size_t> succs;
};

// The gate store: nodes in insertion order, each linked to the last earlier node on each of its
// qubits. `add` trusts its input; `Circuit::add` validates before calling it.
struct VORN_API Dag {
    std::vector<DagNode> nodes;
    std::vector<std::vector<std::size_t>> wires;

    explicit Dag(std::size_t n_qubits);
    void add(Gate gate);
};

// How deeply blocks may nest: a circuit without blocks has nesting depth 0, one holding blocks one
// more than the deepest of their sub-circuits, and `append` (and `add` with a block record) refuses
// to go beyond this bound with std::invalid_argument. Every part that walks nested blocks (the
// runner and its checks, the stabilizer back end, the stepper, method selection, the OpenQASM
// writer and reader, destruction) descends one native call per level, so unbounded nesting could
// exhaust the calling thread's stack and end the process. At this bound the deepest walk (the
// writer, about 1.1 KiB per level) needs under 300 KiB, a thirtieth of the default 8 MiB thread
// stack (bench/nesting_stack_bench measures each walk). It is also the depth of gate definitions
// the OpenQASM reader expands, so every circuit that can be built can be written and read back.
inline constexpr std::size_t max_nesting_depth = 256;

// How many records a walk that expands blocks may meet (2^26). Blocks share their sub-circuits, so
// a few dozen stored records can stand for 2^40 once every block is expanded (forty levels, each
// placing the one below twice). The walks that only ask about a circuit (is_clifford,
// chosen_method, the OpenQASM writers' definitions) visit each distinct sub-circuit once and never
// refuse; those that must produce the expansion (the lowering behind every simulation, a noise
// model applied to the circuit, a writer's statements written in place) first count it, in time
// linear in what is stored, and refuse with std::invalid_argument, naming both counts, a circuit
// whose blocks expand it past this bound. A circuit is never refused for the records it stores
// itself.
inline constexpr std::size_t max_expanded_records = std::size_t{1} << 26;

// The widest classical register that conditioned, readout_error and the Python module's measure
// grow a circuit to (2^24 bits). Every shot fills a register of the circuit's width, so one call
// naming a far bit (a measure into bit 10^9) would otherwise cost gigabytes in every later sample;
// such a call is refused with std::invalid_argument (require_register_room) and leaves the circuit
// as it was. A register already that wide (see declare_clbits) takes any of its bits. The native
// measure grows the register to any bit it is given, as the OpenQASM readers need for the
// registers a text declares.
inline constexpr std::size_t max_clbits = std::size_t{1} << 24;

class VORN_API Circuit {
public:
    Circuit(std::size_t n_qubits, std::string name = "");

    std::size_t n_qubits() const { return n_qubits_; }
    std::size_t n_clbits() const { return n_clbits_; }
    const std::string& name() const { return name_; }
    const Dag& dag() const { return dag_; }
    // 0 for a circuit without blocks, otherwise one more than the deepest sub-circuit of its
    // blocks. Recorded as blocks are added, from the depth each sub-circuit had then: a
    // sub-circuit is frozen once placed, and one changed afterwards through a non-const alias is
    // outside what this count (and the bound) can see.
    std::size_t nesting_depth() const { return nesting_depth_; }

    void require_in_range(std::size_t q) const;
    Qubit qubit(std::size_t q) const;

    // Validates every qubit index (range first, then repetition) and, for a block, that the nesting
    // stays within max_nesting_depth, then stores the record.
    void add(Gate gate);

    // The gate builders: one record of the kind on the qubits in role order, with the angles in
    // the order of the kind's row (src/circuit/gate_catalog.cc). Range and repetition are checked
    // as `add` checks them.
    void h(Qubit qubit) { add_gate(GateKind::h, {qubit}); }
    void x(Qubit qubit) { add_gate(GateKind::x, {qubit}); }
    void y(Qubit qubit) { add_gate(GateKind::y, {qubit}); }
    void z(Qubit qubit) { add_gate(GateKind::z, {qubit}); }
    void s(Qubit qubit) { add_gate(GateKind::s, {qubit}); }
    void sdg(Qubit qubit) { add_gate(GateKind::sdg, {qubit}); }
    void t(Qubit qubit) { add_gate(GateKind::t, {qubit}); }
    void tdg(Qubit qubit) { add_gate(GateKind::tdg, {qubit}); }
    void ch(Qubit control, Qubit target) { add_gate(GateKind::ch, {control, target}); }
    void cx(Qubit control, Qubit target) { add_gate(GateKind::cx, {control, target}); }
    void cy(Qubit control, Qubit target) { add_gate(GateKind::cy, {control, target}); }
    void cz(Qubit a, Qubit b) { add_gate(GateKind::cz, {a, b}); }
    void swap(Qubit a, Qubit b) { add_gate(GateKind::swap, {a, b}); }
    void rx(Qubit qubit, double theta) { add_gate(GateKind::rx, {qubit}, {theta}); }
    void ry(Qubit qubit, double theta) { add_gate(GateKind::ry, {qubit}, {theta}); }
    void rz(Qubit qubit, double theta) { add_gate(GateKind::rz, {qubit}, {theta}); }
    void u(Qubit qubit, double theta, double phi, double lambda) {
        add_gate(GateKind::u, {qubit}, {theta, phi, lambda});
    }
    void crx(Qubit control, Qubit target, double theta) { add_gate(GateKind::crx, {control, target}, {theta}); }
    void cry(Qubit control, Qubit target, double theta) { add_gate(GateKind::cry, {control, target}, {theta}); }
    void crz(Qubit control, Qubit target, double theta) { add_gate(GateKind::crz, {control, target}, {theta}); }
    void cu(Qubit control, Qubit target, double theta, double phi, double lambda) {
        add_gate(GateKind::cu, {control, target}, {theta, phi, lambda});
    }
    void cp(Qubit a, Qubit b, double lam) { add_gate(GateKind::cp, {a, b}, {lam}); }
    void ccx(Qubit control1, Qubit control2, Qubit target) { add_gate(GateKind::ccx, {control1, control2, target}); }
    void cswap(Qubit control, Qubit a, Qubit b) { add_gate(GateKind::cswap, {control, a, b}); }
    void id(Qubit qubit) { add_gate(GateKind::id, {qubit}); }
    void sx(Qubit qubit) { add_gate(GateKind::sx, {qubit}); }
    void sxdg(Qubit qubit) { add_gate(GateKind::sxdg, {qubit}); }
    void rxx(Qubit a, Qubit b, double theta) { add_gate(GateKind::rxx, {a, b}, {theta}); }
    void rzz(Qubit a, Qubit b, double theta) { add_gate(GateKind::rzz, {a, b}, {theta}); }
    void csx(Qubit control, Qubit target) { add_gate(GateKind::csx, {control, target}); }
    void cu4(Qubit control, Qubit target, double theta, double phi, double lambda, double gamma) {
        add_gate(GateKind::cu4, {control, target}, {theta, phi, lambda, gamma});
    }
    void rccx(Qubit control1, Qubit control2, Qubit target) {
        add_gate(GateKind::rccx, {control1, control2, target});
    }
    void rc3x(Qubit control1, Qubit control2, Qubit control3, Qubit target) {
        add_gate(GateKind::rc3x, {control1, control2, control3, target});
    }
    void c3x(Qubit control1, Qubit control2, Qubit control3, Qubit target) {
        add_gate(GateKind::c3x, {control1, control2, control3, target});
    }
    void c3sqrtx(Qubit control1, Qubit control2, Qubit control3, Qubit target) {
        add_gate(GateKind::c3sqrtx, {control1, control2, control3, target});
    }
    void c4x(Qubit control1, Qubit control2, Qubit control3, Qubit control4, Qubit target) {
        add_gate(GateKind::c4x, {control1, control2, control3, control4, target});
    }

    // The same builders with symbolic angles: each angle a number, a Parameter or an AngleExpr.
    void rx(Qubit qubit, const AngleExpr& theta) { add_symbolic(GateKind::rx, {qubit}, {theta}); }
    void ry(Qubit qubit, const AngleExpr& theta) { add_symbolic(GateKind::ry, {qubit}, {theta}); }
    void rz(Qubit qubit, const AngleExpr& theta) { add_symbolic(GateKind::rz, {qubit}, {theta}); }
    void u(Qubit qubit, const AngleExpr& theta, const AngleExpr& phi, const AngleExpr& lambda) {
        add_symbolic(GateKind::u, {qubit}, {theta, phi, lambda});
    }
    void crx(Qubit control, Qubit target, const AngleExpr& theta) {
        add_symbolic(GateKind::crx, {control, target}, {theta});
    }
    void cry(Qubit control, Qubit target, const AngleExpr& theta) {
        add_symbolic(GateKind::cry, {control, target}, {theta});
    }
    void crz(Qubit control, Qubit target, const AngleExpr& theta) {
        add_symbolic(GateKind::crz, {control, target}, {theta});
    }
    void cu(Qubit control, Qubit target, const AngleExpr& theta, const AngleExpr& phi, const AngleExpr& lambda) {
        add_symbolic(GateKind::cu, {control, target}, {theta, phi, lambda});
    }
    void cp(Qubit a, Qubit b, const AngleExpr& lam) { add_symbolic(GateKind::cp, {a, b}, {lam}); }
    void rxx(Qubit a, Qubit b, const AngleExpr& theta) { add_symbolic(GateKind::rxx, {a, b}, {theta}); }
    void rzz(Qubit a, Qubit b, const AngleExpr& theta) { add_symbolic(GateKind::rzz, {a, b}, {theta}); }
    void cu4(Qubit control, Qubit target, const AngleExpr& theta, const AngleExpr& phi, const AngleExpr& lambda,
             const AngleExpr& gamma) {
        add_symbolic(GateKind::cu4, {control, target}, {theta, phi, lambda, gamma});
    }

    // The free parameters, in the order they first appear: record by record, a block's (or
    // conditioned operation's) parameters where the record stands, a record's angles in order and
    // each expression's terms in order. Two different parameters of one name cannot meet in one
    // circuit: `add` refuses the record that would bring the second (std::invalid_argument), so a
    // name always finds one parameter.
    const std::vector<Parameter>& parameters() const { return parameters_; }
    // A copy with parameters replaced by numbers, blocks included (a sub-circuit shared by several
    // blocks is bound once and stays shared). By position: one value per entry of parameters()
    // (std::invalid_argument otherwise). By parameter: the parameters given, each one of this
    // circuit's (std::invalid_argument otherwise); the others stay free.
    Circuit assign(const std::vector<double>& values) const;
    Circuit assign(const std::vector<std::pair<Parameter, double>>& values) const;

    // Grows the classical register to clbit + 1 when needed. The one bit index whose successor
    // does not fit (2^64 - 1) is refused with std::out_of_range.
    void measure(std::size_t qubit, std::size_t clbit);
    // Refuses, with std::invalid_argument, a classical bit that would widen the register past
    // max_clbits.
    void require_register_room(std::size_t clbit) const;
    void measure_all();
    // Returns a qubit to |0> (a circuit holding one is simulated shot by shot).
    void reset(std::size_t qubit);
    // Applies `operation` (a circuit of qubits.size() qubits, placed on `qubits` as append places a
    // block) only when the classical bits `clbits` hold `value`: bit i of the value is compared
    // with clbits[i]. Measurements inside the operation write this circuit's classical bits (by
    // their own index). The register grows to hold every bit read, but not past max_clbits. At most
    // 53 bits, each below 2^53, none twice, and a value that fits them; otherwise
    // std::invalid_argument.
    void conditioned(const std::vector<std::size_t>& clbits, std::uint64_t value, const Circuit& operation,
                     const std::vector<std::size_t>& qubits, const std::string& label = "");
    // One gate record (any kind: a gate, measure, reset, block) under a condition, on its own qubits.
    void conditioned(const std::vector<std::size_t>& clbits, std::uint64_t value, const Gate& gate);

    // A noise channel on `qubits` (as many as the channel's, each in range, none twice), as an
    // operation of its own (vorn/noise.h). A circuit holding one is simulated shot by shot.
    void noise(const Channel& channel, const std::vector<std::size_t>& qubits);
    // A readout error on classical bit `clbit`, read after the measurement of `qubit` that wrote
    // it: the bit flips with the error's probability for its value. Grows the register like
    // measure, but not past max_clbits.
    void readout_error(const ReadoutError& error, std::size_t qubit, std::size_t clbit);

    // Whether the circuit means its measurements where they stand, as OpenQASM does: then
    // Method::Auto simulates it shot by shot when a measured qubit is used again. Built circuits
    // start without it (every measurement reads the final state); the standard OpenQASM reader
    // sets it. Copies, decompose and the byte form keep it.
    bool measurements_collapse() const { return measurements_collapse_; }
    void set_measurements_collapse(bool collapse) { measurements_collapse_ = collapse; }

    // Grows the classical register to at least `count` bits, as a register declaration would; never
    // shrinks it. A declaration allocates nothing, so it is not bounded by max_clbits: the OpenQASM
    // readers declare the registers a text declares, of any size.
    void declare_clbits(std::size_t count);
    void barrier(const std::string& label = "");
    void barrier(const std::vector<std::size_t>& qubits, const std::string& label);
    void barrier(std::initializer_list<std::size_t> qubits, const std::string& label);
    // An empty label becomes "ψ" followed by the number of probes already in this circuit.
    void probe(const std::string& label = "");

    // Places a frozen copy of `sub` on `qubits` as one block record. Refused with
    // std::invalid_argument when `sub` already nests max_nesting_depth levels deep.
    void append(const Circuit& sub, const std::vector<std::size_t>& qubits, const std::string& label);
    // A new circuit with every block expanded one level.
    Circuit decompose() const;

    // The box-drawing diagram of the circuit.
    std::string print() const;

private:
    // The record of one gate builder, stored through `add`.
    void add_gate(GateKind kind, std::initializer_list<Qubit> qubits, std::initializer_list<double> angles = {});
    void add_symbolic(GateKind kind, std::initializer_list<Qubit> qubits, std::vector<AngleExpr> angles);
    // Adds the record's parameters to parameters_, refusing a second parameter of a known name.
    void note_parameters(const Gate& gate);

    std::size_t n_qubits_;
    std::size_t n_clbits_ = 0;
    std::string name_;
    Dag dag_;
    bool measurements_collapse_ = false;
    std::size_t nesting_depth_ = 0;
    std::vector<Parameter> parameters_;
};

// A self-contained byte string holding everything the circuit holds: counts, name, every record
// with its angles to the last bit, and blocks with their sub-circuits (a sub-circuit shared by
// several blocks is stored once and comes back shared). The bytes carry a format version and a
// checksum; circuit_from_bytes refuses bytes of a newer format, gate kinds newer than this build,
// and damaged bytes with std::invalid_argument.
//
// Reading never allocates much more than the bytes hold. Each qubit costs the gate store 24 bytes
// up front, whether or not a record uses it, so the circuits of one byte string may have at most
// max_idle_loaded_qubits qubits between them plus one for every 8 bytes of the string (a qubit that
// records act on is listed in 8 bytes, so only idle qubits count against the allowance); more is
// refused before anything is allocated. Every other count is bounded by the bytes left to hold
// its items.
VORN_API std::string circuit_to_bytes(const Circuit& circuit);

// How strictly circuit_from_bytes takes records.
//  - stored: every record Circuit::add takes, as a native caller may have stored it by hand
//    (a block without a sub-circuit, a gate of more qubits than its kind acts on, a kind newer
//    than this build): the circuit comes back exactly as it was written.
//  - built: only circuits that the builders (the gate methods, measure, barrier, probe, append,
//    reset, conditioned, noise, readout_error, declare_clbits, decompose, with_noise and the
//    OpenQASM readers) could have made. Each kind has its qubit and angle counts; a block and a
//    conditioned operation hold a sub-circuit as wide as their qubit list; a condition is one
//    condition_of reads; a measurement writes a bit of its circuit's register; a noise record
//    holds a channel that channel_of reads back to the very same parameters, on its width; a
//    readout error holds probabilities; labels and fields that a kind does not use are empty or
//    zero; names and labels are UTF-8. Kinds that neither this build nor the writer knew stay as
//    inert records, as Circuit::add keeps them. Anything else is refused with std::invalid_argument
//    ("vorn: the circuit bytes hold ..."). Python's pickling reads this way.
enum class BytesCheck : std::uint32_t { stored = 0, built = 1 };

// The allowance of qubits that no record lists (see circuit_to_bytes): 2^20, whose gate store
// takes 24 MiB.
inline constexpr std::size_t max_idle_loaded_qubits = std::size_t{1} << 20;

VORN_API Circuit circuit_from_bytes(std::string_view bytes);
VORN_API Circuit circuit_from_bytes(std::string_view bytes, BytesCheck check);

}  // namespace vorn
