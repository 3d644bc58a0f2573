/*
 * Tests Circuit and its dependency graph as built through the public methods. It covers each
 * builder's record (kind number, qubits in role order, angles) and the links Dag::add makes,
 * checked against hand-written cases and a slow reference on random circuits. It covers the exact
 * type and text of each error with the circuit left as before, the growth of the classical
 * register, barriers, probe labels, zero-qubit circuits, and the append and decompose of blocks.
 * describe turns everything observable into one string, so "unchanged" and "built the same" become
 * single comparisons with a readable diff.
 */
#include "vorn/circuit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "test_support.h"

namespace {

using vorn::Circuit;
using vorn::Dag;
using vorn::Gate;
using vorn::GateKind;
using Indices = std::vector<std::size_t>;

// The largest size_t is used to check that indices print in unsigned decimal and that a classical
// bit whose successor cannot be counted is refused.
constexpr std::size_t max_index = std::numeric_limits<std::size_t>::max();

// The kind is read as a number, so the tests pin the fixed numbers the enumeration assigns, not
// just the names.
std::uint32_t kind_number(const Gate& gate) { return static_cast<std::uint32_t>(gate.kind); }

// Everything observable about a circuit, as text, so that "unchanged" and "the same as built
// directly" are one string comparison with a readable diff.
std::string describe(const Circuit& c) {
    // Hexfloat makes angle comparisons exact. The sub-circuit is printed as its address, so two
    // descriptions match only when their blocks point to the very same sub-circuit objects.
    std::ostringstream out;
    out << std::hexfloat << "qubits " << c.n_qubits() << " clbits " << c.n_clbits() << " name '" << c.name()
        << "'\n";
    const auto list = [&](const Indices& values) {
        out << '[';
        for (std::size_t v : values) out << ' ' << v;
        out << " ]";
    };
    // Nodes are printed with their predecessor and successor lists, then each qubit's wire, so any
    // change to the links shows up in the string.
    for (const vorn::DagNode& node : c.dag().nodes) {
        const Gate& g = node.gate;
        out << "kind " << kind_number(g) << " qubits ";
        list(g.qubits);
        out << " label '" << g.label << "' sub " << g.sub.get() << " clbit " << g.clbit << " params [";
        for (double p : g.params) out << ' ' << p;
        out << " ] preds ";
        list(node.preds);
        out << " succs ";
        list(node.succs);
        out << '\n';
    }
    for (const Indices& wire : c.dag().wires) {
        out << "wire ";
        list(wire);
        out << '\n';
    }
    return out.str();
}

std::vector<std::string> labels_of(const Circuit& c) {
    std::vector<std::string> labels;
    for (const vorn::DagNode& node : c.dag().nodes) labels.push_back(node.gate.label);
    return labels;
}

// 0, 1, ..., n - 1.
Indices ascending(std::size_t n) {
    Indices values(n);
    for (std::size_t i = 0; i < n; ++i) values[i] = i;
    return values;
}

// A list longer than any gate's, with 20 and 10 both repeated: the pair rule reports 10, the
// entry at position 0, although the first repeat met in a left-to-right scan is 20.
Indices long_list_with_repeats() {
    // The 42 entries are 10, 20, 20, 10, followed by every other value from 0 to 39 once. This is
    // longer than any gate's list, so the length-dependent path of the duplicate check is
    // exercised.
    Indices values = {10, 20, 20, 10};
    for (std::size_t v : ascending(40)) {
        if (v != 10 && v != 20) values.push_back(v);
    }
    return values;
}

using vorn::test_support::record;

// ---------------------------------------------------------------------------------------------
// Gate records made by the builder methods

struct MethodCase {
    const char* name;
    std::function<void(Circuit&)> build;
    std::uint32_t kind;
    Indices qubits;
    std::vector<double> params;
};

// Kinds 0 through 23 follow catalogue order. Qubits are stored in the order the method takes them,
// controls first. No label, sub-circuit or classical bit is set, and the register stays empty.
TEST(GateRecord, EveryMethodStoresItsKindQubitsInRoleOrderAndAngles) {
    const std::vector<MethodCase> cases = {
        {"h", [](Circuit& c) { c.h(3); }, 0, {3}, {}},
        {"x", [](Circuit& c) { c.x(3); }, 1, {3}, {}},
        {"y", [](Circuit& c) { c.y(2); }, 2, {2}, {}},
        {"z", [](Circuit& c) { c.z(1); }, 3, {1}, {}},
        {"s", [](Circuit& c) { c.s(0); }, 4, {0}, {}},
        {"sdg", [](Circuit& c) { c.sdg(4); }, 5, {4}, {}},
        {"t", [](Circuit& c) { c.t(3); }, 6, {3}, {}},
        {"tdg", [](Circuit& c) { c.tdg(2); }, 7, {2}, {}},
        {"rx", [](Circuit& c) { c.rx(1, 0.5); }, 8, {1}, {0.5}},
        {"ry", [](Circuit& c) { c.ry(0, -1.25); }, 9, {0}, {-1.25}},
        {"rz", [](Circuit& c) { c.rz(4, 3.0); }, 10, {4}, {3.0}},
        {"u", [](Circuit& c) { c.u(2, 0.1, 0.2, 0.3); }, 11, {2}, {0.1, 0.2, 0.3}},
        {"ch", [](Circuit& c) { c.ch(3, 1); }, 12, {3, 1}, {}},
        {"cx", [](Circuit& c) { c.cx(4, 0); }, 13, {4, 0}, {}},
        {"cy", [](Circuit& c) { c.cy(0, 2); }, 14, {0, 2}, {}},
        {"cz", [](Circuit& c) { c.cz(2, 1); }, 15, {2, 1}, {}},
        {"crx", [](Circuit& c) { c.crx(1, 3, 0.7); }, 16, {1, 3}, {0.7}},
        {"cry", [](Circuit& c) { c.cry(3, 1, -0.7); }, 17, {3, 1}, {-0.7}},
        {"crz", [](Circuit& c) { c.crz(0, 4, 2.5); }, 18, {0, 4}, {2.5}},
        {"cu", [](Circuit& c) { c.cu(2, 0, 0.1, 0.2, 0.3); }, 19, {2, 0}, {0.1, 0.2, 0.3}},
        {"cp", [](Circuit& c) { c.cp(4, 3, 1.5); }, 20, {4, 3}, {1.5}},
        {"swap", [](Circuit& c) { c.swap(1, 0); }, 21, {1, 0}, {}},
        {"ccx", [](Circuit& c) { c.ccx(4, 1, 0); }, 22, {4, 1, 0}, {}},
        {"cswap", [](Circuit& c) { c.cswap(0, 2, 1); }, 23, {0, 2, 1}, {}},
    };
    // Each case runs in a fresh 5-qubit circuit, so index 4 is the largest valid qubit and every
    // case adds exactly one node.
    for (const MethodCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        Circuit c(5);
        tc.build(c);
        ASSERT_EQ(c.dag().nodes.size(), 1u);
        const Gate& g = c.dag().nodes[0].gate;
        EXPECT_EQ(kind_number(g), tc.kind);
        EXPECT_EQ(g.qubits, tc.qubits);
        EXPECT_EQ(g.params, tc.params);
        EXPECT_EQ(g.label, "");
        EXPECT_EQ(g.sub, nullptr);
        EXPECT_EQ(g.clbit, 0u);
        EXPECT_EQ(c.n_clbits(), 0u);
    }
}

// measure, barrier, block and probe take numbers 24 to 27, right after the 24 unitary kinds listed
// above. GateKind is pinned to 4 bytes.
TEST(GateRecord, NonUnitaryKindsKeepTheirNumbers) {
    EXPECT_EQ(static_cast<std::uint32_t>(GateKind::measure), 24u);
    EXPECT_EQ(static_cast<std::uint32_t>(GateKind::barrier), 25u);
    EXPECT_EQ(static_cast<std::uint32_t>(GateKind::block), 26u);
    EXPECT_EQ(static_cast<std::uint32_t>(GateKind::probe), 27u);
    static_assert(sizeof(GateKind) == 4);
    static_assert(std::is_trivially_copyable_v<vorn::Qubit>);
}

// A copied record shares its sub-circuit pointer and keeps it alive after the outer circuit is
// gone. A move empties the source's list, label, params and pointer. The moved record is the last
// owner, so resetting it frees the sub-circuit.
TEST(GateRecord, CopySharesTheSubCircuitAndMoveEmptiesTheSource) {
    Circuit inner(1, "inner");
    inner.x(0);
    std::weak_ptr<const Circuit> watch;
    Gate copy;
    {
        Circuit outer(2);
        outer.append(inner, {1}, "");
        const Gate& original = outer.dag().nodes[0].gate;
        watch = original.sub;
        copy = original;
        EXPECT_EQ(copy.sub, original.sub);
        EXPECT_EQ(copy.qubits, original.qubits);
        EXPECT_EQ(copy.label, "inner");
    }
    // The circuit the record was copied from is gone; the copy keeps the sub-circuit alive.
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(copy.sub->dag().nodes.size(), 1u);

    copy.clbit = 9;
    copy.params = {0.25};
    Gate moved = std::move(copy);
    EXPECT_TRUE(copy.qubits.empty());  // NOLINT(bugprone-use-after-move): the moved-from state is the point
    EXPECT_TRUE(copy.label.empty());
    EXPECT_TRUE(copy.params.empty());
    EXPECT_EQ(copy.sub, nullptr);
    // clbit is a plain integer, so the move copies it and both records hold 9.
    EXPECT_EQ(copy.clbit, 9u);
    EXPECT_EQ(moved.qubits, Indices{1});
    EXPECT_EQ(moved.clbit, 9u);
    moved = Gate{};
    // Resetting `moved` dropped the only remaining owner, so the weak pointer now reports the
    // sub-circuit freed.
    EXPECT_TRUE(watch.expired());
}

// ---------------------------------------------------------------------------------------------
// Dependency graph

struct DagCase {
    const char* name;
    std::size_t n_qubits;
    // preds and succs are expected per node, and wires per qubit, in the order the graph is
    // expected to store them.
    std::vector<Indices> gates;  // the qubit list of each gate, in insertion order
    std::vector<Indices> preds;
    std::vector<Indices> succs;
    std::vector<Indices> wires;
};

TEST(Dag, LinksEachNodeToTheLastNodeOnEachOfItsQubits) {
    // Example, "preds in scan order": node 3 on {0, 1, 2} finds node 2 last on qubit 0, node 1 on
    // qubit 1 and node 0 on qubit 2, so its preds are {2, 1, 0}. "cx01 twice" links node 1 to node
    // 0 once, though they share two qubits, and a qubit-less node appears on no wire.
    const std::vector<DagCase> cases = {
        {"h0 h1 cx01", 2, {{0}, {1}, {0, 1}}, {{}, {}, {0, 1}}, {{2}, {2}, {}}, {{0, 2}, {1, 2}}},
        {"cx01 twice links once", 2, {{0, 1}, {0, 1}}, {{}, {0}}, {{1}, {}}, {{0, 1}, {0, 1}}},
        {"cx01 then cx10", 2, {{0, 1}, {1, 0}}, {{}, {0}}, {{1}, {}}, {{0, 1}, {0, 1}}},
        {"h2 then full barrier", 3, {{2}, {0, 1, 2}}, {{}, {0}}, {{1}, {}}, {{1}, {1}, {0, 1}}},
        {"empty barrier is isolated", 2, {{0}, {}, {0, 1}}, {{}, {}, {0}}, {{2}, {}, {}}, {{0, 2}, {2}}},
        {"h1 then cx01 scans an empty wire first", 2, {{1}, {0, 1}}, {{}, {0}}, {{1}, {}}, {{1}, {0, 1}}},
        {"preds in scan order, not index order",
         3,
         {{2}, {1}, {0}, {0, 1, 2}},
         {{}, {}, {}, {2, 1, 0}},
         {{3}, {3}, {3}, {}},
         {{2, 3}, {1, 3}, {0, 3}}},
        {"succs ascending and only direct",
         3,
         {{0, 1, 2}, {2}, {0}, {2, 1}},
         {{}, {0}, {0}, {1, 0}},
         {{1, 2, 3}, {3}, {}, {}},
         {{0, 2}, {0, 3}, {0, 1, 3}}},
        {"no qubits at all", 0, {{}, {}}, {{}, {}}, {{}, {}}, {}},
    };
    for (const DagCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        Dag dag(tc.n_qubits);
        // Barrier records accept a qubit list of any length, so one kind serves every case.
        for (const Indices& qubits : tc.gates) dag.add(record(GateKind::barrier, qubits));
        ASSERT_EQ(dag.nodes.size(), tc.gates.size());
        for (std::size_t i = 0; i < dag.nodes.size(); ++i) {
            SCOPED_TRACE("node " + std::to_string(i));
            EXPECT_EQ(dag.nodes[i].gate.qubits, tc.gates[i]);
            EXPECT_EQ(dag.nodes[i].preds, tc.preds[i]);
            EXPECT_EQ(dag.nodes[i].succs, tc.succs[i]);
        }
        EXPECT_EQ(dag.wires, tc.wires);
    }
}

TEST(Dag, AddMovesTheGateIn) {
    Dag dag(1);
    Gate gate = record(GateKind::rz, {0});
    gate.params = {0.5};
    gate.label = "kept";
    dag.add(std::move(gate));
    EXPECT_EQ(dag.nodes[0].gate.params, std::vector<double>{0.5});
    EXPECT_EQ(dag.nodes[0].gate.label, "kept");
}

// Slow reference: for every node, walk back through all earlier nodes to find the last one on
// each of its qubits; successors are the inverse relation; wires list every node touching q.
void expect_matches_reference(const Circuit& c) {
    const std::vector<vorn::DagNode>& nodes = c.dag().nodes;
    std::vector<Indices> succs(nodes.size());
    std::vector<Indices> wires(c.n_qubits());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        Indices preds;
        for (std::size_t q : nodes[i].gate.qubits) {
            wires[q].push_back(i);
            // `j-- > 0` runs j from i - 1 down to 0 and stops cleanly at i == 0, even though j is
            // unsigned.
            for (std::size_t j = i; j-- > 0;) {
                const Indices& earlier = nodes[j].gate.qubits;
                if (std::find(earlier.begin(), earlier.end(), q) == earlier.end()) continue;
                if (std::find(preds.begin(), preds.end(), j) == preds.end()) preds.push_back(j);
                break;
            }
        }
        ASSERT_EQ(nodes[i].preds, preds) << "node " << i;
        for (std::size_t p : preds) succs[p].push_back(i);
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(nodes[i].succs, succs[i]) << "node " << i;
    EXPECT_EQ(c.dag().wires, wires);
}

TEST(Dag, RandomCircuitsMatchASlowReference) {
    std::mt19937 engine(12345);
    for (int trial = 0; trial < 40; ++trial) {
        // Widths run from 1 to 6. Operations that need more qubits than the circuit has are
        // skipped, so small widths still get 60 attempts.
        const std::size_t n = 1 + engine() % 6;
        Circuit c(n);
        for (int step = 0; step < 60; ++step) {
            Indices shuffled(n);
            for (std::size_t i = 0; i < n; ++i) shuffled[i] = i;
            // A fresh shuffle each step gives distinct qubits for cx and ccx, and a random prefix
            // for the barrier.
            std::shuffle(shuffled.begin(), shuffled.end(), engine);
            switch (engine() % 5) {
                case 0:
                    c.h(shuffled[0]);
                    break;
                case 1:
                    if (n >= 2) c.cx(shuffled[0], shuffled[1]);
                    break;
                case 2:
                    if (n >= 3) c.ccx(shuffled[0], shuffled[1], shuffled[2]);
                    break;
                case 3:
                    // The prefix length is engine() % (n + 1), so empty barriers occur too.
                    c.barrier(Indices(shuffled.begin(), shuffled.begin() + engine() % (n + 1)), "");
                    break;
                default:
                    // Only bits 0 to 3 are used, so repeated measurements into the same bit are
                    // common.
                    c.measure(shuffled[0], engine() % 4);
                    break;
            }
        }
        SCOPED_TRACE("trial " + std::to_string(trial));
        expect_matches_reference(c);
    }
}

// Changing the copy must leave the original's description untouched. In the copy, the cx at node 1
// gains the new x (node 2) and the measurement (node 3) as successors. Measuring into bit 4 raises
// the copy's register to 5.
TEST(Dag, CopiedCircuitOwnsAnIndependentDag) {
    Circuit original(2, "orig");
    original.h(0);
    original.cx(0, 1);
    const std::string before = describe(original);
    Circuit copy = original;
    EXPECT_EQ(describe(copy), before);
    copy.x(1);
    copy.measure(0, 4);
    EXPECT_EQ(describe(original), before);
    EXPECT_EQ(copy.dag().nodes[1].succs, (Indices{2, 3}));
    EXPECT_EQ(copy.n_clbits(), 5u);
}

// ---------------------------------------------------------------------------------------------
// Errors: exact type and text, the circuit left unchanged, and later gates numbered as if the
// failed call had never been made.

struct ErrorCase {
    const char* name;
    std::size_t n_qubits;
    std::function<void(Circuit&)> call;
    std::type_index type;
    std::string message;
};

// A small non-empty circuit, so that "unchanged" has something to compare.
Circuit prepared(std::size_t n_qubits) {
    // With qubits, this gives h on 0, a measurement into bit 2 (a 3-bit register) and a full
    // barrier. With no qubits, only the empty barrier is added.
    Circuit c(n_qubits, "prepared");
    if (n_qubits > 0) {
        c.h(0);
        c.measure(0, 2);
    }
    c.barrier("b");
    return c;
}

TEST(CircuitErrors, ThrowExactTypeAndTextAndChangeNothing) {
    const std::type_index out_of_range = typeid(std::out_of_range);
    const std::type_index invalid = typeid(std::invalid_argument);
    Circuit pair(2, "pair");
    pair.h(0);
    Circuit empty(0);

    // Several cases pin the order of checks. Range is checked over the whole list before any
    // repetition. For append, the list length is checked before repetition or range.
    const std::vector<ErrorCase> cases = {
        {"x on a 0-qubit circuit", 0, [](Circuit& c) { c.x(0); }, out_of_range,
         "vorn: qubit index 0 is out of range for a 0-qubit circuit"},
        {"qubit()", 2, [](Circuit& c) { c.qubit(2); }, out_of_range,
         "vorn: qubit index 2 is out of range for a 2-qubit circuit"},
        {"require_in_range", 2, [](Circuit& c) { c.require_in_range(5); }, out_of_range,
         "vorn: qubit index 5 is out of range for a 2-qubit circuit"},
        {"largest index in unsigned decimal", 3, [](Circuit& c) { c.u(max_index, 0.1, 0.2, 0.3); },
         out_of_range, "vorn: qubit index 18446744073709551615 is out of range for a 3-qubit circuit"},
        {"cx on 1 and 1", 2, [](Circuit& c) { c.cx(1, 1); }, invalid,
         "vorn: a gate cannot act on qubit 1 more than once"},
        {"range before repetition", 2, [](Circuit& c) { c.cx(5, 5); }, out_of_range,
         "vorn: qubit index 5 is out of range for a 2-qubit circuit"},
        {"range over the whole list first", 3, [](Circuit& c) { c.ccx(0, 0, 9); }, out_of_range,
         "vorn: qubit index 9 is out of range for a 3-qubit circuit"},
        {"first out-of-range entry", 3, [](Circuit& c) { c.cswap(1, 7, 4); }, out_of_range,
         "vorn: qubit index 7 is out of range for a 3-qubit circuit"},
        {"repetition pairs in order", 3,
         [](Circuit& c) {
             // The reported qubit is the one at the earliest position that recurs later. Here the
             // 1 at position 0 recurs at position 3, and it is reported ahead of the 2 at
             // positions 1 and 2.
             c.barrier({1, 2, 2, 1}, "");
         },
         invalid, "vorn: a gate cannot act on qubit 1 more than once"},
        {"repetition pairs in order in a long list", 40,
         [](Circuit& c) { c.barrier(long_list_with_repeats(), ""); }, invalid,
         "vorn: a gate cannot act on qubit 10 more than once"},
        {"repeat at the end of a long list", 40,
         [](Circuit& c) {
             // The list is 39 down to 0 with 39 appended, so the only repeat sits at the very end
             // of a 41-entry list.
             Indices values = ascending(40);
             std::reverse(values.begin(), values.end());
             values.push_back(39);
             c.barrier(values, "");
         },
         invalid, "vorn: a gate cannot act on qubit 39 more than once"},
        {"barrier {0, 0}", 3,
         [](Circuit& c) {
             c.barrier({0, 0}, "x");
         },
         invalid, "vorn: a gate cannot act on qubit 0 more than once"},
        {"barrier vector out of range", 3,
         [](Circuit& c) {
             c.barrier(Indices{2, 3}, "");
         },
         out_of_range, "vorn: qubit index 3 is out of range for a 3-qubit circuit"},
        {"hand-built record through add", 2,
         [](Circuit& c) {
             c.add(record(GateKind::probe, {0, 2}));
         },
         out_of_range, "vorn: qubit index 2 is out of range for a 2-qubit circuit"},
        {"measure of a missing qubit", 1, [](Circuit& c) { c.measure(3, 9); }, out_of_range,
         "vorn: qubit index 3 is out of range for a 1-qubit circuit"},
        // The one classical bit whose successor does not fit in the count is refused.
        {"measure into bit 2^64-1", 2, [](Circuit& c) { c.measure(1, max_index); }, out_of_range,
         "vorn: classical bit index 18446744073709551615 is too large"},
        {"measure checks the qubit first", 2, [](Circuit& c) { c.measure(2, max_index); }, out_of_range,
         "vorn: qubit index 2 is out of range for a 2-qubit circuit"},
        {"append with a short list", 3, [&](Circuit& c) { c.append(pair, {0}, ""); }, invalid,
         "vorn: append expects 2 qubits, got 1"},
        {"append length before repetition and range", 3,
         [&](Circuit& c) {
             c.append(pair, {0, 0, 7}, "");
         },
         invalid, "vorn: append expects 2 qubits, got 3"},
        {"append of a 0-qubit circuit with a list", 3, [&](Circuit& c) { c.append(empty, {1}, "e"); },
         invalid, "vorn: append expects 0 qubits, got 1"},
        {"append on [1, 1]", 3,
         [&](Circuit& c) {
             c.append(pair, {1, 1}, "");
         },
         invalid, "vorn: a gate cannot act on qubit 1 more than once"},
        {"append on [0, 5]", 3,
         [&](Circuit& c) {
             c.append(pair, {0, 5}, "");
         },
         out_of_range, "vorn: qubit index 5 is out of range for a 3-qubit circuit"},
    };
    // Each call must throw the exact dynamic type with the exact text. A probe is then added to
    // both the survivor and a fresh copy; because its label counts earlier probes and its links
    // depend on earlier nodes, any trace of the failed call would make the two differ.
    for (const ErrorCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        Circuit c = prepared(tc.n_qubits);
        const std::string before = describe(c);
        try {
            tc.call(c);
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::type_index(typeid(e)), tc.type) << typeid(e).name();
            EXPECT_EQ(std::string(e.what()), tc.message);
        }
        EXPECT_EQ(describe(c), before);

        // The next gate gets the index and links it would have had without the failed call.
        Circuit expected = prepared(tc.n_qubits);
        c.probe();
        expected.probe();
        EXPECT_EQ(describe(c), describe(expected));
    }
}

// ---------------------------------------------------------------------------------------------
// Measurements

TEST(Measure, GrowsTheClassicalRegisterOnlyUpward) {
    // Bit 5 gives a 6-bit register. Measuring into bit 2 does not shrink it, and a measurement
    // refused for its qubit leaves it as it was.
    Circuit c(1);
    c.measure(0, 5);
    EXPECT_EQ(c.n_clbits(), 6u);
    c.measure(0, 2);
    EXPECT_EQ(c.n_clbits(), 6u);
    EXPECT_THROW(c.measure(3, 40), std::out_of_range);
    EXPECT_EQ(c.n_clbits(), 6u);
    c.measure(0, 2);  // the same bit twice: both records are kept
    ASSERT_EQ(c.dag().nodes.size(), 3u);
    for (const vorn::DagNode& node : c.dag().nodes) {
        EXPECT_EQ(node.gate.kind, GateKind::measure);
        EXPECT_EQ(node.gate.qubits, Indices{0});
        EXPECT_TRUE(node.gate.params.empty());
        EXPECT_EQ(node.gate.label, "");
    }
    EXPECT_EQ(c.dag().nodes[0].gate.clbit, 5u);
    EXPECT_EQ(c.dag().nodes[2].gate.clbit, 2u);

    Circuit far(1);
    far.measure(0, 1000);
    EXPECT_EQ(far.n_clbits(), 1001u);
    // The largest bit that can be counted is accepted.
    far.measure(0, max_index - 1);
    EXPECT_EQ(far.n_clbits(), max_index);
}

// One measurement of qubit q into bit q is added per qubit, in qubit order. The register becomes
// the larger of what it was and the qubit count, so it stays at 8 here but is 3 for the fresh
// circuit.
TEST(Measure, MeasureAllStoresOneRecordPerQubitInOrder) {
    Circuit c(3);
    c.measure(0, 7);
    c.measure_all();
    ASSERT_EQ(c.dag().nodes.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        const Gate& g = c.dag().nodes[i + 1].gate;
        EXPECT_EQ(g.kind, GateKind::measure);
        EXPECT_EQ(g.qubits, Indices{i});
        EXPECT_EQ(g.clbit, i);
    }
    EXPECT_EQ(c.n_clbits(), 8u);  // already above 3

    Circuit fresh(3);
    fresh.measure_all();
    EXPECT_EQ(fresh.n_clbits(), 3u);
}

// ---------------------------------------------------------------------------------------------
// Barriers, probes and circuits without qubits

TEST(Barrier, FormsStoreTheirListAndLabel) {
    Circuit c(3);
    // Barrier with a label alone covers every qubit in ascending order. A given list is stored in
    // its own order, and an empty list is allowed.
    c.barrier("all");
    c.barrier({2, 0}, "some");
    c.barrier({}, "");
    c.barrier(Indices{0}, "vec");
    ASSERT_EQ(c.dag().nodes.size(), 4u);

    // Long lists in any order of distinct qubits are accepted as given.
    Circuit wide(40);
    Indices descending = ascending(40);
    std::reverse(descending.begin(), descending.end());
    wide.barrier(descending, "");
    Indices shuffled = ascending(40);
    // The fixed seed 7 makes the shuffled order the same on every run.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    wide.barrier(shuffled, "");
    EXPECT_EQ(wide.dag().nodes[0].gate.qubits, descending);
    EXPECT_EQ(wide.dag().nodes[1].gate.qubits, shuffled);

    const std::vector<Indices> qubits = {{0, 1, 2}, {2, 0}, {}, {0}};
    for (std::size_t i = 0; i < qubits.size(); ++i) {
        EXPECT_EQ(kind_number(c.dag().nodes[i].gate), 25u);
        EXPECT_EQ(c.dag().nodes[i].gate.qubits, qubits[i]);
        EXPECT_EQ(c.dag().nodes[i].gate.sub, nullptr);
    }
    EXPECT_EQ(labels_of(c), (std::vector<std::string>{"all", "some", "", "vec"}));
    // Node 3 on qubit 0 links to node 1, the barrier on {2, 0}, which is the last node on qubit 0.
    // The empty barrier, node 2, sits on no wire.
    EXPECT_EQ(c.dag().nodes[3].preds, Indices{1});  // the empty barrier is never a predecessor
}

// An unlabelled probe gets "ψ" followed by the number of earlier probe nodes in the circuit,
// labelled or not; barriers are not counted. For {"a", ""}, one probe comes first, so the second
// is "ψ1". Labels are never compared, so two "ψ1" labels can coexist. Every probe covers all
// qubits.
TEST(Probe, UnlabelledProbesCountEveryEarlierProbeOfThisCircuit) {
    struct Case {
        const char* name;
        std::vector<std::string> given;
        std::vector<std::string> stored;
    };
    const std::vector<Case> cases = {
        {"three unlabelled", {"", "", ""}, {"ψ0", "ψ1", "ψ2"}},
        {"labelled ones count", {"a", ""}, {"a", "ψ1"}},
        {"labels are never compared", {"ψ1", ""}, {"ψ1", "ψ1"}},
        {"any text is a label", {"", "x y\n", ""}, {"ψ0", "x y\n", "ψ2"}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        Circuit c(2);
        c.barrier("not a probe");
        for (const std::string& label : tc.given) c.probe(label);
        std::vector<std::string> expected = {"not a probe"};
        expected.insert(expected.end(), tc.stored.begin(), tc.stored.end());
        EXPECT_EQ(labels_of(c), expected);
        for (std::size_t i = 1; i < c.dag().nodes.size(); ++i) {
            EXPECT_EQ(kind_number(c.dag().nodes[i].gate), 27u);
            EXPECT_EQ(c.dag().nodes[i].gate.qubits, (Indices{0, 1}));
        }
    }
    // This confirms that the test source holds ψ as the two UTF-8 bytes the library writes.
    EXPECT_EQ(std::string("ψ"), "\xCF\x88");
}

TEST(Probe, ProbesInsideBlocksAreNotCounted) {
    Circuit inner(1);
    inner.probe();
    inner.probe();
    Circuit c(2);
    c.append(inner, {1}, "");
    c.probe();
    // The block's two inner probes are not counted in the outer circuit, so the first outer probe
    // is ψ0.
    EXPECT_EQ(c.dag().nodes[1].gate.label, "ψ0");
    // Expanded probes are this circuit's own nodes afterwards.
    Circuit flat = c.decompose();
    flat.probe();
    // After decompose, the inner probes ψ0 and ψ1 are nodes of `flat`, followed by the outer ψ0.
    // Those are three earlier probes, so the new probe is labelled ψ3.
    EXPECT_EQ(labels_of(flat), (std::vector<std::string>{"ψ0", "ψ1", "ψ0", "ψ3"}));
}

TEST(ZeroQubits, OnlyGatesWithoutQubitsAreStored) {
    Circuit c(0, "none");
    c.barrier("");
    c.probe();
    // With no qubits, measure_all adds nothing. The barrier, the probe and the empty block each
    // add a node with no links.
    c.measure_all();
    Circuit nothing(0);
    c.append(nothing, {}, "");
    EXPECT_EQ(c.n_clbits(), 0u);
    EXPECT_TRUE(c.dag().wires.empty());
    ASSERT_EQ(c.dag().nodes.size(), 3u);
    for (const vorn::DagNode& node : c.dag().nodes) {
        EXPECT_TRUE(node.gate.qubits.empty());
        EXPECT_TRUE(node.preds.empty());
        EXPECT_TRUE(node.succs.empty());
    }
    // The empty block has no label and an unnamed sub-circuit, so it is named "circ", as in
    // Append.BlockNames.
    EXPECT_EQ(labels_of(c), (std::vector<std::string>{"", "ψ0", "circ"}));
    const Circuit flat = c.decompose();  // the empty block expands to nothing
    EXPECT_EQ(labels_of(flat), (std::vector<std::string>{"", "ψ0"}));
}

// ---------------------------------------------------------------------------------------------
// Composite blocks

TEST(Append, BlockNames) {
    struct Case {
        const char* label;
        const char* sub_name;
        const char* block_name;
    };
    // A given label wins; otherwise the sub-circuit's name is used; with neither, the block is
    // named "circ".
    const std::vector<Case> cases = {
        {"mine", "bell", "mine"},
        {"", "bell", "bell"},
        {"", "", "circ"},
        {"mine", "", "mine"},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(std::string(tc.label) + "/" + tc.sub_name);
        Circuit sub(1, tc.sub_name);
        Circuit c(1);
        c.append(sub, {0}, tc.label);
        EXPECT_EQ(c.dag().nodes[0].gate.label, tc.block_name);
    }
}

// The block holds a copy, not bell itself. Later changes to bell do not reach it, and bell's
// measurement does not grow the outer register. Qubits 2 and 0 carry the block, while qubit 1
// stays empty.
TEST(Append, StoresAFrozenPrivateCopy) {
    Circuit bell(2, "bell");
    bell.h(0);
    bell.cx(0, 1);
    bell.measure(1, 3);
    Circuit c(3);
    c.append(bell, {2, 0}, "");
    EXPECT_EQ(c.n_clbits(), 0u);  // the block's measurement does not reach the outer register

    const Gate& block = c.dag().nodes[0].gate;
    EXPECT_EQ(kind_number(block), 26u);
    EXPECT_EQ(block.qubits, (Indices{2, 0}));
    EXPECT_EQ(block.clbit, 0u);
    EXPECT_TRUE(block.params.empty());
    ASSERT_NE(block.sub, nullptr);
    EXPECT_NE(block.sub.get(), &bell);
    const std::string frozen = describe(bell);
    EXPECT_EQ(describe(*block.sub), frozen);

    bell.x(1);
    bell.measure(0, 9);
    EXPECT_EQ(describe(*block.sub), frozen);
    EXPECT_EQ(c.dag().wires, (std::vector<Indices>{{0}, {}, {0}}));
}

TEST(Append, CopiesOfACircuitShareTheBlockContent) {
    Circuit inner(1, "inner");
    inner.h(0);
    Circuit c(2);
    c.append(inner, {1}, "");
    Circuit copy = c;
    const auto& original_sub = c.dag().nodes[0].gate.sub;
    EXPECT_EQ(copy.dag().nodes[0].gate.sub, original_sub);
    // The copy of the circuit shares the block's sub-circuit, so exactly two owners exist: the two
    // records.
    EXPECT_EQ(original_sub.use_count(), 2);
    // A circuit may be appended to itself: the block holds the circuit as it was.
    c.append(c, {0, 1}, "self");
    // Appending c to itself freezes c as it was before the call, with its single block, so nothing
    // becomes recursive.
    EXPECT_EQ(c.dag().nodes[1].gate.sub->dag().nodes.size(), 1u);
}

// Inner qubit i maps to list entry i, so 0 becomes 2 and 1 becomes 0; for example, crz(1, 0)
// becomes crz(0, 2). The gates around the block keep their places, and c itself is left unchanged.
TEST(Decompose, MapsInnerQubitsAndKeepsSurroundingGatesInPlace) {
    Circuit sub(2, "pair");
    sub.h(0);
    sub.cx(0, 1);
    sub.crz(1, 0, 0.75);
    Circuit c(3, "outer");
    c.x(1);
    c.measure(1, 1);
    c.append(sub, {2, 0}, "");
    c.z(0);
    const std::string before = describe(c);

    Circuit expected(3, "outer");
    expected.x(1);
    expected.measure(1, 1);
    expected.h(2);
    expected.cx(2, 0);
    expected.crz(0, 2, 0.75);
    expected.z(0);
    EXPECT_EQ(describe(c.decompose()), describe(expected));
    EXPECT_EQ(describe(c), before);
}

TEST(Decompose, CircuitWithoutBlocksComesBackTheSame) {
    Circuit c(3, "plain");
    c.u(0, 0.1, 0.2, 0.3);
    c.barrier({2, 0}, "mid");
    c.ccx(2, 1, 0);
    c.probe("p");
    c.measure(2, 6);
    Gate hand = record(GateKind::measure, {1});
    hand.clbit = 40;  // stored through add: does not grow the register, and decompose keeps that
    c.add(hand);
    // Only the builder's bit 6 counts, giving 7 bits. The hand-added bit 40 does not grow the
    // register, and decompose keeps that.
    EXPECT_EQ(c.n_clbits(), 7u);
    EXPECT_EQ(describe(c.decompose()), describe(c));
}

TEST(Decompose, InnerMeasurementsGrowTheResultRegister) {
    Circuit sub(1);
    sub.measure(0, 3);
    Circuit c(2);
    c.append(sub, {1}, "");
    EXPECT_EQ(c.n_clbits(), 0u);
    const Circuit flat = c.decompose();
    // The inner measurement into bit 3 raises the flat circuit's register to 4 bits, though the
    // outer circuit had none.
    EXPECT_EQ(flat.n_clbits(), 4u);
    const Gate& m = flat.dag().nodes[0].gate;
    EXPECT_EQ(m.kind, GateKind::measure);
    EXPECT_EQ(m.qubits, Indices{1});
    EXPECT_EQ(m.clbit, 3u);

    c.measure(0, 9);  // a larger outer register is kept
    EXPECT_EQ(c.decompose().n_clbits(), 10u);

    // Only a record stored through add can hold the largest bit index; its successor does not
    // fit, and the register must not wrap round to a smaller count.
    Circuit hand(1);
    Gate last = record(GateKind::measure, {0});
    last.clbit = max_index;
    hand.add(last);
    c.append(hand, {0}, "");
    // A hand-stored measurement into max_index cannot raise the count, since max_index + 1
    // overflows. The result keeps the outer 10 bits rather than wrapping to a smaller count.
    EXPECT_EQ(c.decompose().n_clbits(), 10u);
}

TEST(Decompose, ExpandsOneLevelPerCall) {
    Circuit inner(2, "inner");
    inner.cx(0, 1);
    inner.probe("look");
    Circuit mid(3, "mid");
    mid.h(1);
    mid.append(inner, {2, 0}, "");
    mid.barrier("");
    Circuit c(4, "top");
    c.append(mid, {3, 1, 0}, "");
    // The sub-circuit pointer of the inner block is kept so the once-expanded block can be checked
    // against the original inner circuit's description.
    const auto inner_sub = mid.dag().nodes[1].gate.sub;

    const Circuit once = c.decompose();
    ASSERT_EQ(once.dag().nodes.size(), 3u);
    const Gate& nested = once.dag().nodes[1].gate;
    EXPECT_EQ(nested.kind, GateKind::block);
    // Mid's qubits map to {3, 1, 0}, and inner sat on mid qubits {2, 0}, so the block lands on
    // outer qubits {0, 3}.
    EXPECT_EQ(nested.qubits, (Indices{0, 3}));
    EXPECT_EQ(nested.label, "inner");
    EXPECT_EQ(describe(*nested.sub), describe(*inner_sub));

    // The expanded probe covers only the block's qubits.
    Gate look = record(GateKind::probe, {0, 3});
    look.label = "look";
    Circuit expected(4, "top");
    expected.h(1);
    expected.cx(0, 3);
    expected.add(look);
    // Mid's label-only barrier covered mid qubits 0, 1, 2, which expand to outer 3, 1, 0. A third
    // decompose finds no blocks and changes nothing.
    expected.barrier({3, 1, 0}, "");
    const Circuit twice = once.decompose();
    EXPECT_EQ(describe(twice), describe(expected));
    EXPECT_EQ(describe(twice.decompose()), describe(twice));
}

// Blocks that `append` could not have made, stored through `add`.
TEST(Decompose, HandBuiltBlocks) {
    Circuit pair(2, "pair");
    pair.cx(0, 1);
    const auto sub = std::make_shared<const Circuit>(pair);

    // Fewer qubits than the sub-circuit: refused without reading past the list.
    Circuit short_block(3);
    short_block.h(2);
    Gate gate = record(GateKind::block, {2});
    gate.sub = sub;
    gate.label = "b";
    short_block.add(gate);
    const std::string before = describe(short_block);
    try {
        short_block.decompose();
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "vorn: block 'b' lists 1 qubits but its sub-circuit has 2");
    }
    EXPECT_EQ(describe(short_block), before);

    // No sub-circuit: nothing to expand, the record is copied as it is.
    Circuit empty_block(3);
    Gate bare = record(GateKind::block, {0, 2});
    bare.label = "bare";
    empty_block.add(bare);
    empty_block.x(2);
    EXPECT_EQ(describe(empty_block.decompose()), describe(empty_block));

    // More qubits than the sub-circuit: the inner qubits take the first entries.
    Circuit long_block(3);
    Gate wide = record(GateKind::block, {2, 1, 0});
    wide.sub = sub;
    long_block.add(wide);
    const Circuit flat = long_block.decompose();
    ASSERT_EQ(flat.dag().nodes.size(), 1u);
    EXPECT_EQ(flat.dag().nodes[0].gate.qubits, (Indices{2, 1}));
}

}  // namespace
