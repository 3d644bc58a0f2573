/*
 * Reads an OpenQASM 2.0 token list into a Circuit, statement by statement, through StandardReader.
 * Each register declaration gets an offset into one flat numbering of qubits or of classical bits.
 * Every operation is resolved to flat indices and stored as a Gate record. A call to a user gate
 * becomes a block record whose sub-circuit is built by instantiating the body with the call's
 * evaluated values, cached by gate name and values. Every record and expansion adds to one cost
 * checked against max_expansion_cost, and gate nesting is bounded by max_gate_depth. Only after
 * the last statement, once the qubit count is final, does read replay the records into a circuit.
 */
#include <algorithm>
#include <cstddef>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "circuit/condition.h"
#include "qasm/dialects.h"
#include "qasm/gate_library.h"
#include "qasm/limits.h"
#include "qasm/standard/expression.h"
#include "qasm/standard/lexer.h"

// The standard dialect's reader: one pass over the tokens, statement by statement, in the order
// the language gives them meaning (a register, a gate, is known from its declaration on). The
// records are collected with flat qubit indices and put into a circuit at the end, once the
// number of qubits is known.
namespace vorn {
namespace {

using internal::Cursor;
using internal::Expression;
using internal::qasm_line_error;
using internal::StandardGate;
using internal::Token;
using internal::TokenType;

// offset is the register's first index in the flat numbering of its own kind; qubits and bits are
// numbered separately, so a qreg and a creg may share an offset. A zero-size register is accepted
// and has no valid index.
struct Register {
    std::size_t offset = 0;
    std::size_t size = 0;
    bool quantum = true;
};

// A qubit or bit argument: a whole register, or one element of it.
struct Argument {
    std::string name;
    // index means something only when indexed is true; a bare register name leaves it 0.
    bool indexed = false;
    std::size_t index = 0;
};

// Shows an argument as written, e.g. q[3] or q.
std::string argument_text(const Argument& a) {
    return a.indexed ? a.name + "[" + std::to_string(a.index) + "]" : a.name;
}

// One statement of a gate body: a call on formal qubits (by position) or a barrier over them.
struct BodyOp {
    bool barrier = false;
    std::string name;
    // Parsed against the gate's formal parameter names and evaluated again for each set of call
    // values.
    std::vector<Expression> params;
    // Positions in the defining gate's formal qubit list, not flat indices; they become real
    // qubits only through the block record that holds the expansion.
    std::vector<std::size_t> qubits;
    std::size_t line = 0;
};

struct UserGate {
    std::size_t n_params = 0;
    std::size_t n_qubits = 0;
    std::vector<BodyOp> body;
    // An opaque gate has no body; a call to it is refused in make_record unless the gate is idle.
    bool opaque = false;
    // A wait (see is_wait): it leaves the state as it is, so its calls make no record.
    bool idle = false;
};

// What a gate name stands for where it is called.
struct Callee {
    // find_callee sets exactly one of standard and user and copies the counts from it.
    const StandardGate* standard = nullptr;
    const UserGate* user = nullptr;
    std::size_t n_params = 0;
    std::size_t n_qubits = 0;
};

// The entries in the order first listed, each once. Sorting keeps this fast for the millions of
// qubits a barrier over large registers lists.
std::vector<std::size_t> first_occurrences(const std::vector<std::size_t>& listed) {
    // Positions are sorted by their value with a stable sort, so among equal values the earliest
    // position comes first and is the one kept. Example: listed {3,1,3,2,1} sorts to positions
    // 1,4,3,0,2 and keeps positions 1,3,0.
    std::vector<std::size_t> order(listed.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&listed](std::size_t a, std::size_t b) { return listed[a] < listed[b]; });
    std::vector<bool> keep(listed.size(), false);
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (k == 0 || listed[order[k]] != listed[order[k - 1]]) keep[order[k]] = true;
    }
    std::vector<std::size_t> unique;
    // A second pass in the original order restores the first-listed order, so the example yields
    // 3,1,2.
    for (std::size_t i = 0; i < listed.size(); ++i) {
        if (keep[i]) unique.push_back(listed[i]);
    }
    return unique;
}

// Scheduled circuits from Qiskit declare `opaque delay(param0) q0;` and wait with it; a second
// duration in one file gets a declaration of its own, `delay_<number>`. Qiskit's own reader reads
// delay as a wait that changes nothing, and so does this one (an opaque gate is otherwise refused
// where it is called, having no definition to simulate).
bool is_wait(const std::string& name, std::size_t n_params, std::size_t n_qubits) {
    // Only one parameter on one qubit qualifies, and the name must be delay or delay_ followed by
    // at least one digit and nothing else: delay_12 is a wait, but delay_ and delay_x are not.
    if (n_params != 1 || n_qubits != 1) return false;
    if (name == "delay") return true;
    const std::string prefix = "delay_";
    return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// count_text(1, "bit") gives "1 bit" and count_text(3, "bit") gives "3 bits".
std::string count_text(std::size_t n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

class StandardReader {
public:
    explicit StandardReader(const std::vector<Token>& tokens) : cursor_(tokens) {}

    Circuit read() {
        // A version statement is accepted only as the very first token; statement refuses OPENQASM
        // anywhere later.
        if (cursor_.peek().type == TokenType::identifier && cursor_.peek().text == "OPENQASM") version();
        while (!cursor_.at_end()) statement();
        // Every statement has been read by now, so each record's flat qubit index is below
        // n_qubits_.
        Circuit circuit(n_qubits_, "");
        // The language reads a measurement where it stands.
        circuit.set_measurements_collapse(true);
        // Measurements and conditioned records go through their own Circuit methods, not add.
        // Records are moved out, so records_ is spent after this loop.
        for (Gate& record : records_) {
            if (record.kind == GateKind::measure) {
                circuit.measure(record.qubits[0], record.clbit);
            } else if (record.kind == GateKind::conditioned) {
                // The condition travels in the record's params, which conditional set through
                // condition_params.
                const Condition condition = condition_of(record);
                circuit.conditioned(condition.bits, condition.value, *record.sub, record.qubits);
            } else {
                circuit.add(std::move(record));
            }
        }
        return circuit;
    }

private:
    void version() {
        const std::size_t line = cursor_.next().line;
        const Token& number = cursor_.next();
        if (number.type != TokenType::real && number.type != TokenType::integer)
            qasm_line_error(line,
                            "expected a version number after OPENQASM, got " + internal::describe(number));
        // Accepts the text 2 or any number text starting with "2.", such as 2.0; "3" or "1.0" are
        // refused.
        if (number.text != "2" && number.text.rfind("2.", 0) != 0)
            qasm_line_error(line, "unsupported OpenQASM version " + number.text + " (this reader reads 2.0)");
        end_of_statement("after the version");
    }

    void end_of_statement(const std::string& context) { cursor_.expect(";", context); }

    void statement() {
        const Token& first = cursor_.peek();
        if (first.type != TokenType::identifier)
            qasm_line_error(first.line, "expected a statement, got " + internal::describe(first));
        const std::string& keyword = first.text;
        if (keyword == "OPENQASM") qasm_line_error(first.line, "OPENQASM must be the first statement");
        if (keyword == "include") return include();
        if (keyword == "qreg" || keyword == "creg") return declare_register(keyword == "qreg");
        if (keyword == "gate") return define_gate(false);
        if (keyword == "opaque") return define_gate(true);
        if (keyword == "measure") return measure();
        if (keyword == "barrier") return barrier();
        if (keyword == "reset") return reset();
        if (keyword == "if") return conditional();
        // Keywords arrive as identifiers, and any identifier that is not one of them is read as a
        // gate call.
        call();
    }

    // No file is ever opened: the one include this reader knows is the standard gate library.
    void include() {
        const std::size_t line = cursor_.next().line;
        const Token& file = cursor_.next();
        if (file.type != TokenType::string)
            qasm_line_error(line,
                            "expected a file name in quotes after include, got " + internal::describe(file));
        if (file.text != "qelib1.inc") {
            qasm_line_error(line, "cannot include \"" + file.text +
                                      "\": only \"qelib1.inc\" is known, and no file is ever read");
        }
        end_of_statement("after the include");
        // The flag makes qelib1 gates callable in find_callee and changes how register_gate treats
        // definitions with library names. It covers only statements after the include.
        qelib1_ = true;
    }

    std::size_t integer(const char* what) {
        const Token& token = cursor_.next();
        if (token.type != TokenType::integer)
            qasm_line_error(token.line,
                            std::string("expected ") + what + ", got " + internal::describe(token));
        std::size_t value = 0;
        for (char digit : token.text) {
            const std::size_t d = static_cast<std::size_t>(digit - '0');
            // The overflow test runs before each step: value*10 + d fits exactly when value <=
            // (max - d) / 10, so an oversized number is refused instead of wrapping.
            if (value > (std::numeric_limits<std::size_t>::max() - d) / 10)
                qasm_line_error(token.line, std::string(what) + " too large: " + token.text);
            value = value * 10 + d;
        }
        return value;
    }

    void declare_register(bool quantum) {
        const std::size_t line = cursor_.next().line;
        const std::string name = cursor_.expect_identifier("a register name").text;
        cursor_.expect("[", "after the register name " + name);
        const std::size_t size = integer("a register size");
        cursor_.expect("]", "after the register size");
        end_of_statement("after the declaration of " + name);
        // These checks run after the statement's syntax is read. Both kinds share one name space,
        // so a qreg and a creg cannot have the same name.
        if (registers_.count(name) != 0) qasm_line_error(line, "register " + name + " is already declared");
        // Qubits and bits keep separate running totals, and the new register's offset is the total
        // before it.
        std::size_t& total = quantum ? n_qubits_ : n_clbits_;
        // Comparing against the room left, instead of adding first, keeps the check from
        // overflowing; bits and qubits share the max_qubits cap.
        if (size > internal::max_qubits - total) {
            qasm_line_error(line, std::string(quantum ? "quantum" : "classical") +
                                      " registers hold more than " + std::to_string(internal::max_qubits) +
                                      " bits");
        }
        registers_[name] = Register{total, size, quantum};
        total += size;
    }

    Argument argument() {
        Argument a;
        a.name = cursor_.expect_identifier("a register name").text;
        if (cursor_.at_symbol("[")) {
            cursor_.next();
            a.indexed = true;
            a.index = integer("an index");
            cursor_.expect("]", "after the index of " + a.name);
        }
        return a;
    }

    std::vector<Argument> argument_list(const std::string& context) {
        // At least one argument is required, and the list ends at the statement's ';'.
        std::vector<Argument> arguments{argument()};
        while (cursor_.at_symbol(",")) {
            cursor_.next();
            arguments.push_back(argument());
        }
        end_of_statement(context);
        return arguments;
    }

    const Register& find_register(const Argument& a, bool quantum, std::size_t line) const {
        const auto found = registers_.find(a.name);
        // A name declared as the other kind is reported as an unknown register of the requested
        // kind.
        if (found == registers_.end() || found->second.quantum != quantum) {
            const char* kind = quantum ? "quantum" : "classical";
            qasm_line_error(line, std::string("unknown ") + kind + " register: " + a.name);
        }
        if (a.indexed && a.index >= found->second.size) {
            qasm_line_error(line, "index out of range: " + argument_text(a) + " (" + a.name + " has " +
                                      count_text(found->second.size, "bit") + ")");
        }
        return found->second;
    }

    // The language's broadcast: registers of one size apply element by element, a single bit
    // beside them is repeated. Returns the number of applications.
    std::size_t broadcast_size(const std::vector<Argument>& arguments, const std::vector<bool>& quantum,
                               const std::string& what, std::size_t line) const {
        // With no whole register the size stays 1, one application. The first whole register fixes
        // the size, and every later one must match; indexed arguments only have their range
        // checked. Example: cx q, r[0] with q of 3 qubits gives 3 applications on (q[0],r[0]),
        // (q[1],r[0]), (q[2],r[0]). A zero-size register gives 0.
        std::size_t size = 1;
        const Argument* first_register = nullptr;
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            const Register& reg = find_register(arguments[i], quantum[i], line);
            if (arguments[i].indexed) continue;
            if (first_register == nullptr) {
                first_register = &arguments[i];
                size = reg.size;
            } else if (reg.size != size) {
                qasm_line_error(line, what + ": registers of different sizes: " + first_register->name +
                                          " has " + count_text(size, "bit") + ", " + arguments[i].name +
                                          " has " + count_text(reg.size, "bit"));
            }
        }
        return size;
    }

    std::size_t flat(const Argument& a, std::size_t element) const {
        const Register& reg = registers_.at(a.name);
        // An indexed argument ignores element, which is how a single bit is repeated across a
        // broadcast; at cannot fail because find_register has already checked the name.
        return reg.offset + (a.indexed ? a.index : element);
    }

    // Each record counts toward one bound shared with the expansion of gate calls, so that no
    // short text can ask for more records than memory holds.
    void count_records(std::size_t n, std::size_t line) {
        // The cost accumulates over the whole file, gate expansions included.
        expansion_.cost += n;
        if (expansion_.cost > internal::max_expansion_cost) {
            qasm_line_error(line, "the file expands to more than " +
                                      std::to_string(internal::max_expansion_cost) + " instructions");
        }
    }

    void measure() {
        const std::size_t line = cursor_.next().line;
        const Argument qubit = argument();
        cursor_.expect("->", "in measure");
        const Argument bit = argument();
        end_of_statement("after the measurement");
        // A register measured into a single bit, or the reverse, is refused before broadcasting,
        // so a broadcast measure always pairs two registers of equal size.
        if (qubit.indexed != bit.indexed) {
            qasm_line_error(line, "measure " + argument_text(qubit) + " -> " + argument_text(bit) +
                                      ": a register must be measured into a register, a qubit into a bit");
        }
        // Example: measure q -> c with both of 2 bits makes the records q[0]->c[0] and q[1]->c[1].
        const std::size_t n = broadcast_size({qubit, bit}, {true, false}, "measure", line);
        count_records(n, line);
        for (std::size_t i = 0; i < n; ++i) {
            Gate record;
            record.kind = GateKind::measure;
            record.qubits = {flat(qubit, i)};
            record.clbit = flat(bit, i);
            records_.push_back(std::move(record));
        }
    }

    // "reset" of a qubit or of a whole register, one record per qubit.
    void reset() {
        const std::size_t line = cursor_.next().line;
        const std::vector<Argument> arguments = argument_list("after the arguments of reset");
        // The arguments are read as a list only to give a clear error when more than one is
        // written.
        if (arguments.size() != 1) qasm_line_error(line, "reset takes one qubit or one register");
        const std::size_t n = broadcast_size(arguments, {true}, "reset", line);
        count_records(n, line);
        for (std::size_t i = 0; i < n; ++i) {
            Gate record;
            record.kind = GateKind::reset;
            record.qubits = {flat(arguments[0], i)};
            records_.push_back(std::move(record));
        }
    }

    // "if (creg == value) op;" where op is a gate call, a measurement or a reset. Each record the
    // operation makes (one per element of a broadcast) becomes a conditioned record of its own,
    // reading the whole register.
    void conditional() {
        const std::size_t line = cursor_.next().line;
        cursor_.expect("(", "after if");
        Argument reg_name;
        reg_name.name = cursor_.expect_identifier("a classical register name").text;
        if (!cursor_.at_symbol("=="))
            qasm_line_error(line, "if compares a whole register: expected == after " + reg_name.name + ", got " +
                                      internal::describe(cursor_.peek()));
        cursor_.next();
        const std::size_t value = integer("a value");
        cursor_.expect(")", "after the condition");
        const Register& reg = find_register(reg_name, false, line);
        // A zero-size register is refused. Below 64 bits the value must fit the register: a 2-bit
        // register allows 0 to 3, and 4 >> 2 is 1, so 4 is refused. The size < 64 guard keeps the
        // shift below 64.
        if (reg.size == 0 || reg.size > internal::max_condition_bits || (reg.size < 64 && (value >> reg.size) != 0))
            qasm_line_error(line, "if: the value " + std::to_string(value) + " does not fit in " + reg_name.name +
                                      " (" + count_text(reg.size, "bit") + ")");
        const Token& op = cursor_.peek();
        if (op.type != TokenType::identifier)
            qasm_line_error(op.line, "expected an operation after the condition, got " + internal::describe(op));
        // The nested operation is read by the ordinary statement methods, so keywords those
        // methods do not handle are refused here first.
        for (const char* keyword : {"barrier", "if", "gate", "opaque", "qreg", "creg", "include", "OPENQASM"}) {
            if (op.text == keyword)
                qasm_line_error(line, "if applies to a gate, measure or reset, not " + op.text);
        }
        // The records the nested operation appends, from index first on, are the ones to wrap; a
        // broadcast appends several.
        const std::size_t first = records_.size();
        if (op.text == "measure") {
            measure();
        } else if (op.text == "reset") {
            reset();
        } else {
            call();
        }
        Condition condition;
        condition.value = value;
        // The condition covers every bit of the register, by flat classical index.
        for (std::size_t i = 0; i < reg.size; ++i) condition.bits.push_back(reg.offset + i);
        for (std::size_t k = first; k < records_.size(); ++k) {
            Gate& inner = records_[k];
            Gate record;
            record.kind = GateKind::conditioned;
            // The outer record keeps the real qubits.
            record.qubits = inner.qubits;
            record.params = internal::condition_params(condition);
            Circuit operation(inner.qubits.size());
            // The inner gate is renumbered 0..k-1 inside a k-qubit sub-circuit, so the sub-circuit
            // is local to its record.
            for (std::size_t i = 0; i < inner.qubits.size(); ++i) inner.qubits[i] = i;
            if (inner.kind == GateKind::measure) {
                // A measured qubit is local qubit 0, while its classical bit keeps its flat index.
                operation.measure(0, inner.clbit);
            } else {
                operation.add(std::move(inner));
            }
            record.sub = std::make_shared<const Circuit>(std::move(operation));
            // The wrapped record replaces the original in place, which keeps statement order.
            records_[k] = std::move(record);
        }
    }

    // Register qubits that a statement stands for beyond its records (see wide_barrier_message),
    // counted toward the same bound before they are listed.
    void count_register_qubits(std::size_t n, std::size_t line, const std::string& message) {
        // The check runs before adding, against the room left, so the running cost cannot overflow
        // and stays within the bound on this path.
        if (n > internal::max_expansion_cost - expansion_.cost) qasm_line_error(line, message);
        expansion_.cost += n;
    }

    // One barrier over every listed qubit, each once, in the order first listed.
    void barrier() {
        const std::size_t line = cursor_.next().line;
        const std::vector<Argument> arguments = argument_list("after the arguments of barrier");
        std::size_t register_qubits = 0;
        for (const Argument& a : arguments) {
            const Register& reg = find_register(a, true, line);
            // A barrier lists each qubit of a whole register, so those qubits are charged; single
            // indexed qubits are not.
            if (!a.indexed) register_qubits += reg.size;  // each at most max_qubits: no overflow
        }
        // Both charges are checked before the listed vector is built, so an oversized barrier
        // fails without allocating it.
        count_records(1, line);
        count_register_qubits(register_qubits, line, internal::wide_barrier_message(register_qubits, "file"));
        std::vector<std::size_t> listed;
        for (const Argument& a : arguments) {
            const Register& reg = registers_.at(a.name);
            const std::size_t first = a.indexed ? a.index : 0;
            const std::size_t last = a.indexed ? a.index + 1 : reg.size;
            for (std::size_t i = first; i < last; ++i) listed.push_back(reg.offset + i);
        }
        Gate record;
        record.kind = GateKind::barrier;
        // Repeats, as in barrier q, q[1], are dropped, keeping the first-listed order.
        record.qubits = first_occurrences(listed);
        records_.push_back(std::move(record));
    }

    Callee find_callee(const std::string& name, std::size_t line) const {
        // User definitions are searched first. register_gate stores a definition under a qelib1
        // name only when qelib1.inc was not included before it, and that definition then wins.
        const auto user = user_gates_.find(name);
        if (user != user_gates_.end()) {
            return {nullptr, &user->second, user->second.n_params, user->second.n_qubits};
        }
        const StandardGate* standard = internal::find_standard_gate(name);
        // Built-in gates are callable without any include, but qelib1 gates only after it.
        if (standard != nullptr && (qelib1_ || standard->origin == StandardGate::Origin::built_in)) {
            return {standard, nullptr, standard->n_params, standard->n_qubits};
        }
        if (standard != nullptr) {
            qasm_line_error(line,
                            "unknown gate: " + name + " (the standard gates need include \"qelib1.inc\";)");
        }
        // Every path returns or throws, qasm_line_error being noreturn.
        qasm_line_error(line, "unknown gate: " + name);
    }

    // "(" expressions ")" after a gate name; nothing, or "()", is no parameter.
    std::vector<Expression> parameters(const std::string& name, const std::vector<std::string>& formal) {
        std::vector<Expression> params;
        // Top-level calls pass an empty formal list, so their expressions may name only pi.
        if (!cursor_.at_symbol("(")) return params;
        cursor_.next();
        if (cursor_.at_symbol(")")) {
            cursor_.next();
            return params;
        }
        params.push_back(internal::parse_expression(cursor_, formal));
        while (cursor_.at_symbol(",")) {
            cursor_.next();
            params.push_back(internal::parse_expression(cursor_, formal));
        }
        cursor_.expect(")", "to close the parameters of " + name);
        return params;
    }

    static void check_counts(const std::string& name, const Callee& callee, std::size_t n_params,
                             std::size_t n_qubits, std::size_t line) {
        if (n_params != callee.n_params) {
            qasm_line_error(line, name + " takes " + count_text(callee.n_params, "parameter") + ", got " +
                                      std::to_string(n_params));
        }
        if (n_qubits != callee.n_qubits) {
            qasm_line_error(line, name + " takes " + count_text(callee.n_qubits, "qubit") + ", got " +
                                      std::to_string(n_qubits));
        }
    }

    // A call's record on the given qubits: the library gate, or a block holding the expansion of
    // a user gate (shared by every application of one broadcast statement).
    Gate make_record(const std::string& name, const Callee& callee, const std::vector<double>& values,
                     std::vector<std::size_t> qubits, std::shared_ptr<const Circuit>& expanded,
                     std::size_t line) {
        // expanded is shared by reference across one broadcast, so the first application builds
        // the expansion and later ones reuse it.
        if (callee.standard != nullptr)
            return internal::standard_record(*callee.standard, values, std::move(qubits));
        if (callee.user->opaque)
            qasm_line_error(line, "opaque gate " + name + " has no definition to simulate");
        if (!expanded) expanded = expansion_of(name, *callee.user, values, line);
        Gate record;
        record.kind = GateKind::block;
        record.qubits = std::move(qubits);
        record.label = name;
        record.sub = expanded;
        return record;
    }

    // Calls with the same gate and the same values share one sub-circuit, as copies of a block do.
    // Each still counts its whole expansion toward the bound, so that what the circuit stands for
    // stays bounded for every later walk over it.
    std::shared_ptr<const Circuit> expansion_of(const std::string& name, const UserGate& gate,
                                                const std::vector<double>& values, std::size_t line) {
        // The key holds the exact double values, so calls whose parameters differ in any way get
        // separate expansions.
        const auto key = std::make_pair(name, values);
        const auto found = expanded_.find(key);
        if (found != expanded_.end()) {
            // A cache hit still charges the cost its first build recorded, so reuse never makes a
            // file cheaper to expand than building each copy.
            count_records(found->second.second, line);
            return found->second.first;
        }
        // The cost of a build is the rise in expansion_.cost across instantiate, nested expansions
        // included.
        const std::size_t before = expansion_.cost;
        auto sub = std::make_shared<const Circuit>(instantiate(name, gate, values, line));
        expanded_.emplace(key, std::make_pair(sub, expansion_.cost - before));
        return sub;
    }

    Circuit instantiate(const std::string& name, const UserGate& gate, const std::vector<double>& values,
                        std::size_t line) {
        // active holds the names of the gates being instantiated, so its size is the current
        // nesting depth.
        if (expansion_.active.size() >= internal::max_gate_depth) {
            qasm_line_error(line, "gate calls nested more than " + std::to_string(internal::max_gate_depth) +
                                      " levels deep: " + name);
        }
        // One unit for the gate, one per qubit and one per body statement is charged before
        // anything is built.
        count_records(1 + gate.n_qubits + gate.body.size(), line);
        expansion_.active.push_back(name);
        Circuit sub(gate.n_qubits, name);
        for (const BodyOp& op : gate.body) {
            if (op.barrier) {
                sub.barrier(op.qubits, "");
                continue;
            }
            std::vector<double> inner(op.params.size());
            for (std::size_t i = 0; i < inner.size(); ++i)
                inner[i] = internal::evaluate(op.params[i], values);
            const Callee callee = find_callee(op.name, op.line);
            // Idle waits leave no trace in the expansion.
            if (callee.user != nullptr && callee.user->idle) continue;
            // A fresh holder for each body statement; caching across calls happens in
            // expansion_of.
            std::shared_ptr<const Circuit> expanded;
            // Formal qubit positions are exactly the qubit indices of sub. Errors from an opaque
            // body call are reported at the outer call's line.
            sub.add(make_record(op.name, callee, inner, op.qubits, expanded, line));
        }
        expansion_.active.pop_back();
        return sub;
    }

    void call() {
        const Token& name_token = cursor_.next();
        const std::string name = name_token.text;
        const std::size_t line = name_token.line;
        // Top-level parameters can name no formal parameter, so they are evaluated with an empty
        // value list.
        const std::vector<Expression> params = parameters(name, {});
        // A call without qubits is caught here with a clear message before argument_list would ask
        // for a register name.
        if (cursor_.at_symbol(";")) qasm_line_error(line, name + " needs qubit arguments");
        const std::vector<Argument> arguments = argument_list("after the arguments of " + name);
        const Callee callee = find_callee(name, line);
        check_counts(name, callee, params.size(), arguments.size(), line);
        std::vector<double> values(params.size());
        for (std::size_t i = 0; i < values.size(); ++i) values[i] = internal::evaluate(params[i], {});

        const std::size_t n =
            broadcast_size(arguments, std::vector<bool>(arguments.size(), true), name, line);
        count_records(n, line);
        const bool broadcast =
            std::any_of(arguments.begin(), arguments.end(), [](const Argument& a) { return !a.indexed; });
        // A broadcast over k arguments lists n*(k-1) qubits beyond its n records, and these are
        // charged too. Example: cx q, r with 1000-qubit registers gives n = 1000 and 1000 more
        // units.
        if (broadcast && arguments.size() > 1) {
            // n <= max_qubits, and the product is only formed once it is known to fit.
            const std::size_t left = internal::max_expansion_cost - expansion_.cost;
            const std::size_t extra = arguments.size() - 1;
            const std::string message = internal::wide_broadcast_message(name, n, arguments.size());
            // extra > left / n tests n*extra > left without forming a product that could overflow;
            // n == 0 needs no test.
            if (n != 0 && extra > left / n) qasm_line_error(line, message);
            count_register_qubits(n * extra, line, message);
        }
        std::shared_ptr<const Circuit> expanded;
        for (std::size_t element = 0; element < n; ++element) {
            std::vector<std::size_t> qubits;
            for (std::size_t i = 0; i < arguments.size(); ++i) {
                const std::size_t q = flat(arguments[i], element);
                const std::string shown = arguments[i].indexed
                                              ? argument_text(arguments[i])
                                              : arguments[i].name + "[" + std::to_string(element) + "]";
                // A qubit repeated within one application is refused: cx q, q uses q[0] twice in
                // the first application.
                if (std::find(qubits.begin(), qubits.end(), q) != qubits.end())
                    qasm_line_error(line, name + " uses qubit " + shown + " more than once");
                qubits.push_back(q);
            }
            // Idle calls are still parsed, checked and charged, but make no record.
            if (callee.user != nullptr && callee.user->idle) continue;
            records_.push_back(make_record(name, callee, values, std::move(qubits), expanded, line));
        }
    }

    // "gate name(params) qubits { body }" or "opaque name(params) qubits;". A definition may call
    // only gates known before it, so definitions never recurse.
    void define_gate(bool opaque) {
        const std::size_t line = cursor_.next().line;
        const std::string name = cursor_.expect_identifier("a gate name").text;
        std::vector<std::string> formal_params;
        if (cursor_.at_symbol("(")) {
            cursor_.next();
            if (!cursor_.at_symbol(")")) {
                formal_params.push_back(cursor_.expect_identifier("a parameter name").text);
                while (cursor_.at_symbol(",")) {
                    cursor_.next();
                    formal_params.push_back(cursor_.expect_identifier("a parameter name").text);
                }
            }
            cursor_.expect(")", "to close the parameters of " + name);
        }
        std::vector<std::string> formal_qubits{cursor_.expect_identifier("a qubit name").text};
        while (cursor_.at_symbol(",")) {
            cursor_.next();
            formal_qubits.push_back(cursor_.expect_identifier("a qubit name").text);
        }
        // The body starts empty and idle false; idle is set on the next line.
        UserGate gate{formal_params.size(), formal_qubits.size(), {}, opaque};
        // Only opaque declarations can be waits, so a gate defined with a body and named delay is
        // an ordinary gate.
        gate.idle = opaque && is_wait(name, gate.n_params, gate.n_qubits);
        if (opaque) {
            end_of_statement("after the declaration of " + name);
        } else {
            cursor_.expect("{", "to open the body of " + name);
            while (!cursor_.at_symbol("}")) {
                // End of input inside a body is reported at the line of the gate statement.
                if (cursor_.at_end()) qasm_line_error(line, "missing '}' to close the body of " + name);
                gate.body.push_back(body_statement(name, formal_params, formal_qubits));
            }
            cursor_.next();
        }
        // The gate is registered only after its body is read, so a body that calls its own gate
        // finds it unknown.
        register_gate(name, std::move(gate), line);
    }

    BodyOp body_statement(const std::string& gate_name, const std::vector<std::string>& formal_params,
                          const std::vector<std::string>& formal_qubits) {
        BodyOp op;
        const Token& first = cursor_.expect_identifier("a gate call in the body of " + gate_name);
        op.name = first.text;
        op.line = first.line;
        // A barrier in a body takes no parameters and is not looked up as a gate.
        op.barrier = op.name == "barrier";
        for (const char* keyword : {"measure", "reset", "if", "gate", "opaque", "qreg", "creg", "include"}) {
            if (op.name == keyword)
                qasm_line_error(op.line, op.name + " is not allowed in the body of " + gate_name);
        }
        if (!op.barrier) op.params = parameters(op.name, formal_params);
        for (;;) {
            const Token& qubit = cursor_.expect_identifier("a qubit name of " + gate_name);
            // Body arguments are bare formal qubit names, so indexing is refused.
            if (cursor_.at_symbol("["))
                qasm_line_error(qubit.line, "the body of " + gate_name + " can name its own qubits only");
            const auto found = std::find(formal_qubits.begin(), formal_qubits.end(), qubit.text);
            if (found == formal_qubits.end())
                qasm_line_error(qubit.line, gate_name + " has no qubit named " + qubit.text);
            // The qubit is stored as its position in the formal list, e.g. b in gate g a, b is 1.
            const std::size_t position = static_cast<std::size_t>(found - formal_qubits.begin());
            if (std::find(op.qubits.begin(), op.qubits.end(), position) != op.qubits.end())
                qasm_line_error(qubit.line, op.name + " uses qubit " + qubit.text + " more than once");
            op.qubits.push_back(position);
            if (!cursor_.at_symbol(",")) break;
            cursor_.next();
        }
        end_of_statement("after the arguments of " + op.name);
        // Calls in the body are checked against the gates known at this point, which excludes any
        // defined later.
        if (!op.barrier) {
            const Callee callee = find_callee(op.name, op.line);
            check_counts(op.name, callee, op.params.size(), op.qubits.size(), op.line);
        }
        return op;
    }

    // A later library gate defined in a file that includes qelib1.inc is the library gate: tools
    // write such definitions for readers that lack the gate, and the library's matrix is exact
    // where a definition may differ by a global phase. Its shape must match.
    void register_gate(const std::string& name, UserGate gate, std::size_t line) {
        // A library name is refused if built in. A qelib1 name cannot be redefined after the
        // include. Any other library gate is kept if shapes match, and the definition is dropped.
        if (user_gates_.count(name) != 0) qasm_line_error(line, "gate " + name + " is already defined");
        const StandardGate* standard = internal::find_standard_gate(name);
        if (standard != nullptr && standard->origin == StandardGate::Origin::built_in)
            qasm_line_error(line, "gate " + name + " is built in");
        if (standard != nullptr && qelib1_) {
            if (standard->origin == StandardGate::Origin::qelib1)
                qasm_line_error(line, "gate " + name + " is already defined by qelib1.inc");
            if (gate.n_params != standard->n_params || gate.n_qubits != standard->n_qubits) {
                qasm_line_error(line, "gate " + name + " differs from the standard " + name + " (" +
                                          count_text(standard->n_params, "parameter") + ", " +
                                          count_text(standard->n_qubits, "qubit") + ")");
            }
            // The definition is dropped, so calls resolve to the library gate.
            return;
        }
        user_gates_.emplace(name, std::move(gate));
    }

    Cursor cursor_;
    // Qubit and bit registers share this one name space.
    std::map<std::string, Register> registers_;
    std::map<std::string, UserGate> user_gates_;
    bool qelib1_ = false;
    std::size_t n_qubits_ = 0;
    std::size_t n_clbits_ = 0;
    // Records in statement order with flat indices, replayed into the circuit by read.
    std::vector<Gate> records_;
    internal::Expansion expansion_;
    // Expansions keyed by gate name and parameter values, each stored with the cost its first
    // build charged.
    std::map<std::pair<std::string, std::vector<double>>,
             std::pair<std::shared_ptr<const Circuit>, std::size_t>>
        expanded_;
};

}  // namespace

Circuit internal::read_standard_qasm(const std::string& source) {
    // The whole source is tokenized first, so a lexical error anywhere is reported before any
    // statement is read.
    const std::vector<Token> tokens = tokenize(source);
    return StandardReader(tokens).read();
}

}  // namespace vorn
