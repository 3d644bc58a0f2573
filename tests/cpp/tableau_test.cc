// The bit-packed stabilizer tableau against a plain byte-per-bit reference: same tableau after every
// gate, same row operations, same shots, engine state and expectation values.
#include "stabilizer/tableau.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "stabilizer/row_product.h"
#include "stabilizer/row_tableau.h"
#include "vorn/circuit.h"
#include "vorn/simulation.h"

namespace {

using vorn::Circuit;
using vorn::Gate;
using vorn::GateKind;
using vorn::internal::RowTableau;
using vorn::internal::Tableau;

// ---------------------------------------------------------------------------------------------
// Reference: the tableau with one byte per bit, row-major (bit of row w on qubit q at w * n + q),
// rows 0..n-1 destabilizers, n..2n-1 stabilizers, 2n scratch; every update written out one row and
// one qubit at a time. Slow and obviously right.
struct Reference {
    // x and z hold (2n + 1) * n bytes, each 0 or 1; r holds one sign byte per row, the scratch row
    // 2n included.
    std::size_t n;
    std::vector<std::uint8_t> x, z, r;

    // Starts from the all-zero state: destabilizer i is X on qubit i and stabilizer n + i is Z on
    // qubit i. For n = 2 that sets x[0], x[3], z[4] and z[7]; the scratch row stays zero.
    explicit Reference(std::size_t qubits)
        : n(qubits), x((2 * n + 1) * n, 0), z((2 * n + 1) * n, 0), r(2 * n + 1, 0) {
        for (std::size_t i = 0; i < n; ++i) {
            x[i * n + i] = 1;
            z[(n + i) * n + i] = 1;
        }
    }

    // A Y on qubit a flips the row's sign, then X and Z are exchanged. Only rows 0..2n-1 are
    // updated; the scratch row is left alone by every gate.
    void h(std::size_t a) {
        for (std::size_t i = 0; i < 2 * n; ++i) {
            r[i] ^= x[i * n + a] & z[i * n + a];
            std::swap(x[i * n + a], z[i * n + a]);
        }
    }
    // X anticommutes with Z and Y, so each row with a Z bit on a flips sign.
    void pauli_x(std::size_t a) {
        for (std::size_t i = 0; i < 2 * n; ++i) r[i] ^= z[i * n + a];
    }
    // Y anticommutes with X and Z but not with Y, so a row flips when exactly one of its bits on a
    // is set.
    void pauli_y(std::size_t a) {
        for (std::size_t i = 0; i < 2 * n; ++i) r[i] ^= x[i * n + a] ^ z[i * n + a];
    }
    void pauli_z(std::size_t a) {
        for (std::size_t i = 0; i < 2 * n; ++i) r[i] ^= x[i * n + a];
    }
    // A Y on a flips the sign, and z ^= x turns X into Y and Y into X.
    void s(std::size_t a) {
        for (std::size_t i = 0; i < 2 * n; ++i) {
            r[i] ^= x[i * n + a] & z[i * n + a];
            z[i * n + a] ^= x[i * n + a];
        }
    }
    // The sign flips only when the row has X on a and Z on b, and its remaining bits make the
    // product pick up a minus sign. Then X spreads from a to b and Z from b to a.
    void cx(std::size_t a, std::size_t b) {
        for (std::size_t i = 0; i < 2 * n; ++i) {
            r[i] ^= x[i * n + a] & z[i * n + b] & (x[i * n + b] ^ z[i * n + a] ^ 1);
            x[i * n + b] ^= x[i * n + a];
            z[i * n + a] ^= z[i * n + b];
        }
    }

    // Other Clifford kinds are built from the primitives: sdg is s then Z; cy is sdg on b, cx,
    // then s on b; cz conjugates cx by h on b; swap is three cx. One-qubit kinds ignore b.
    void apply(GateKind kind, std::size_t a, std::size_t b) {
        switch (kind) {
            case GateKind::h:
                return h(a);
            case GateKind::x:
                return pauli_x(a);
            case GateKind::y:
                return pauli_y(a);
            case GateKind::z:
                return pauli_z(a);
            case GateKind::s:
                return s(a);
            case GateKind::sdg:
                s(a);
                return pauli_z(a);
            case GateKind::cx:
                return cx(a, b);
            case GateKind::cy:
                s(b);
                pauli_z(b);
                cx(a, b);
                return s(b);
            case GateKind::cz:
                h(b);
                cx(a, b);
                return h(b);
            case GateKind::swap:
                cx(a, b);
                cx(b, a);
                return cx(a, b);
            default:
                FAIL() << "not a Clifford kind";
        }
    }

    // Row i into row h, the phase from the definition of g one qubit at a time.
    void rowsum(std::size_t h, std::size_t i) {
        // Phase is counted in quarter turns: each sign adds 2, and each qubit adds g in {-1, 0,
        // 1}. C++ % keeps the sign of the dividend, so +4 then %4 brings the sum into 0..3, and 2
        // means a minus sign. Example: h = X, i = X with r[i] = 1 gives g = 0, sum = 2, so r[h]
        // becomes 1.
        long sum = 2 * r[h] + 2 * r[i];
        for (std::size_t j = 0; j < n; ++j) {
            const int x1 = x[i * n + j], z1 = z[i * n + j], x2 = x[h * n + j], z2 = z[h * n + j];
            if (x1 == 1 && z1 == 1) sum += z2 - x2;
            if (x1 == 1 && z1 == 0) sum += z2 * (2 * x2 - 1);
            if (x1 == 0 && z1 == 1) sum += x2 * (1 - 2 * z2);
        }
        r[h] = ((sum % 4) + 4) % 4 == 2 ? 1 : 0;
        for (std::size_t j = 0; j < n; ++j) {
            x[h * n + j] ^= x[i * n + j];
            z[h * n + j] ^= z[i * n + j];
        }
    }
    void copy_row(std::size_t to, std::size_t from) {
        std::copy_n(x.begin() + from * n, n, x.begin() + to * n);
        std::copy_n(z.begin() + from * n, n, z.begin() + to * n);
        r[to] = r[from];
    }
    void clear_row(std::size_t i) {
        std::fill_n(x.begin() + i * n, n, 0);
        std::fill_n(z.begin() + i * n, n, 0);
        r[i] = 0;
    }

    // Looks for the first stabilizer p with X on a; finding one means the outcome is random.
    int measure(std::size_t a, std::mt19937& engine) {
        std::size_t p = n;
        while (p < 2 * n && x[p * n + a] == 0) ++p;
        if (p < 2 * n) {
            // Every row but p that has X on a absorbs p. This runs before p is overwritten,
            // because those products need p's old contents.
            for (std::size_t i = 0; i < 2 * n; ++i) {
                if (i != p && x[i * n + a] == 1) rowsum(i, p);
            }
            // The old stabilizer p becomes destabilizer p - n, and p is replaced by Z on a with a
            // sign from the engine's lowest bit. That is one engine draw per random outcome.
            copy_row(p - n, p);
            clear_row(p);
            z[p * n + a] = 1;
            r[p] = static_cast<std::uint8_t>(engine() & 1u);
            return r[p];
        }
        // Deterministic outcome: no engine draw. The scratch row accumulates stabilizer n + i for
        // each destabilizer i with X on a, and its sign is the outcome.
        clear_row(2 * n);
        for (std::size_t i = 0; i < n; ++i) {
            if (x[i * n + a] == 1) rowsum(2 * n, i + n);
        }
        return r[2 * n];
    }

    // One shot on a copy: every (qubit, clbit) pair in order, a qubit measured once.
    std::vector<int> sample(const vorn::MeasurementList& m, std::mt19937& engine) const {
        // Works on a copy, so every shot starts from the same tableau. outcome -1 marks a qubit
        // not yet measured; a repeated qubit reuses its first result. Clbits never named stay 0.
        Reference t = *this;
        std::vector<int> bits(m.n_clbits, 0);
        std::vector<int> outcome(n, -1);
        for (const auto& [qubit, clbit] : m.pairs) {
            if (outcome[qubit] < 0) outcome[qubit] = t.measure(qubit, engine);
            bits[clbit] = outcome[qubit];
        }
        return bits;
    }

    // Character n - 1 - j describes qubit j, so the string must be at least n long. Letters are
    // case-insensitive. X is rotated to Z by h, and Y by s, Z, h, which leaves a product of Z on
    // q_set. An all-I string returns 1.0.
    double expval(const std::string& pauli) const {
        Reference t = *this;
        std::vector<std::size_t> q_set;
        for (std::size_t j = 0; j < n; ++j) {
            const char c = static_cast<char>(std::toupper(pauli[n - 1 - j]));
            if (c == 'I') continue;
            if (c == 'X') t.h(j);
            if (c == 'Y') {
                t.s(j);
                t.pauli_z(j);
                t.h(j);
            }
            q_set.push_back(j);
        }
        if (q_set.empty()) return 1.0;
        const auto odd = [&](std::size_t row) {
            int parity = 0;
            for (std::size_t q : q_set) parity ^= t.x[row * n + q];
            return parity == 1;
        };
        // A stabilizer with odd X parity on q_set anticommutes with the Z product, so the value is
        // 0.
        for (std::size_t row = n; row < 2 * n; ++row) {
            if (odd(row)) return 0.0;
        }
        // Otherwise the product is, up to sign, the product of the stabilizers paired with
        // destabilizers of odd parity; the scratch row's sign after the rowsums gives -1 or +1.
        t.clear_row(2 * n);
        for (std::size_t i = 0; i < n; ++i) {
            if (odd(i)) t.rowsum(2 * n, n + i);
        }
        return t.r[2 * n] == 1 ? -1.0 : 1.0;
    }
};

// Compares signs and every bit of rows 0..2n-1, not the scratch row. The first mismatch ends the
// check, naming the row and qubit.
void expect_same(const Tableau& t, const Reference& ref, const std::string& where) {
    ASSERT_EQ(t.n(), ref.n);
    const std::size_t n = ref.n;
    for (std::size_t i = 0; i < 2 * n; ++i) {
        ASSERT_EQ(t.sign(i), ref.r[i] == 1) << where << ", row " << i;
        for (std::size_t q = 0; q < n; ++q) {
            ASSERT_EQ(t.x_bit(i, q), ref.x[i * n + q] == 1) << where << ", row " << i << ", qubit " << q;
            ASSERT_EQ(t.z_bit(i, q), ref.z[i * n + q] == 1) << where << ", row " << i << ", qubit " << q;
        }
    }
}

// Rows 0..2n, the scratch row included, and the rows found by qubit through the X columns.
void expect_same(const RowTableau& t, const Reference& ref, const std::string& where) {
    ASSERT_EQ(t.n(), ref.n);
    const std::size_t n = ref.n;
    for (std::size_t i = 0; i <= 2 * n; ++i) {
        ASSERT_EQ(t.sign(i), ref.r[i] == 1) << where << ", row " << i;
        for (std::size_t q = 0; q < n; ++q) {
            ASSERT_EQ(t.x_bit(i, q), ref.x[i * n + q] == 1) << where << ", row " << i << ", qubit " << q;
            ASSERT_EQ(t.z_bit(i, q), ref.z[i * n + q] == 1) << where << ", row " << i << ", qubit " << q;
        }
    }
    // Rows must come back in ascending order without repeats, since the whole vector is compared
    // with the reference's scan.
    for (std::size_t q = 0; q < n; ++q) {
        std::vector<std::size_t> found, expected;
        t.for_each_row_with_x(q, 0, 2 * n, [&](std::size_t i) { found.push_back(i); });
        for (std::size_t i = 0; i < 2 * n; ++i) {
            if (ref.x[i * n + q] == 1) expected.push_back(i);
        }
        ASSERT_EQ(found, expected) << where << ", X column of qubit " << q;
    }
}

struct Step {
    GateKind kind;
    // b is 0 and unused for one-qubit kinds.
    std::size_t a, b;
};

// Gates on qubits first .. first + width - 1 (all n by default).
std::vector<Step> random_steps(std::size_t n, std::size_t count, std::mt19937& rng, std::size_t first = 0,
                               std::size_t width = 0) {
    // A width of 1 allows only one-qubit gates; otherwise each gate is one-qubit or two-qubit with
    // equal odds. b is redrawn until it differs from a.
    if (width == 0) width = n;
    static const GateKind one[] = {GateKind::h, GateKind::x, GateKind::y,
                                   GateKind::z, GateKind::s, GateKind::sdg};
    static const GateKind two[] = {GateKind::cx, GateKind::cy, GateKind::cz, GateKind::swap};
    std::vector<Step> steps;
    for (std::size_t g = 0; g < count; ++g) {
        // b is drawn even for one-qubit gates, and every later draw depends on this order, so
        // changing it changes every seeded case that follows.
        const std::size_t a = first + rng() % width;
        std::size_t b = first + rng() % width;
        if (width == 1 || rng() % 2 == 0) {
            steps.push_back({one[rng() % 6], a, 0});
        } else {
            while (b == a) b = first + rng() % width;
            steps.push_back({two[rng() % 4], a, b});
        }
    }
    return steps;
}

// Anything not listed falls through to swap; random_steps produces only these ten kinds.
void apply(Tableau& t, const Step& s) {
    switch (s.kind) {
        case GateKind::h:
            return t.h(s.a);
        case GateKind::x:
            return t.x(s.a);
        case GateKind::y:
            return t.y(s.a);
        case GateKind::z:
            return t.z(s.a);
        case GateKind::s:
            return t.s(s.a);
        case GateKind::sdg:
            return t.sdg(s.a);
        case GateKind::cx:
            return t.cx(s.a, s.b);
        case GateKind::cy:
            return t.cy(s.a, s.b);
        case GateKind::cz:
            return t.cz(s.a, s.b);
        default:
            return t.swap(s.a, s.b);
    }
}

// Word boundaries of both layouts: 64 qubits to a word along a row, and 64 rows (32 qubits'
// worth) to a word along a column.
const std::size_t kSizes[] = {1, 2, 3, 31, 32, 33, 63, 64, 65, 127, 128, 129};

// The row-product loops this machine has, widest first down to the portable one.
std::vector<std::size_t> loop_widths() {
    // Asks for 8, 4 and 1 lanes and records the width actually granted. Duplicates are dropped,
    // since several requests can end at the same width.
    std::vector<std::size_t> widths;
    for (std::size_t lanes : {8u, 4u, 1u}) {
        vorn::internal::limit_row_product(lanes);
        const std::size_t got = vorn::internal::row_product_lanes();
        if (std::find(widths.begin(), widths.end(), got) == widths.end()) widths.push_back(got);
    }
    // Lifts the limit again with the largest size_t, so later tests are not left on the narrowest
    // loop.
    vorn::internal::limit_row_product(~std::size_t{0});
    return widths;
}

// ---------------------------------------------------------------------------------------------
// Layout and gates

TEST(PackedTableau, InitialLayout) {
    // n = 2: destabilizer rows 0 and 1 carry X and stabilizer rows 2 and 3 carry Z, checked both
    // packed and after conversion to the row layout. n = 0 checks that an empty tableau converts.
    const Tableau t(2);
    const Reference ref(2);
    expect_same(t, ref, "initial");
    EXPECT_TRUE(t.x_bit(0, 0) && t.x_bit(1, 1) && t.z_bit(2, 0) && t.z_bit(3, 1));
    expect_same(RowTableau(t), ref, "initial by rows");
    expect_same(RowTableau(Tableau(0)), Reference(0), "no qubits");
}

TEST(PackedTableau, EveryGateMatchesReference) {
    std::mt19937 rng(11);
    for (std::size_t n : kSizes) {
        Tableau t(n);
        Reference ref(n);
        // At least every qubit touched a few times, so bits reach every word of the rows.
        for (const Step& s : random_steps(n, std::max<std::size_t>(60, 3 * n), rng)) {
            apply(t, s);
            ref.apply(s.kind, s.a, s.b);
            // Checks after every gate, so a failure names the first gate whose update diverged;
            // the kind is printed as its integer value.
            expect_same(t, ref, "n=" + std::to_string(n) + " after kind " + std::to_string(int(s.kind)));
        }
        expect_same(RowTableau(t), ref, "by rows, n=" + std::to_string(n));
    }
}

// ---------------------------------------------------------------------------------------------
// Row operations

// The product of two arbitrary rows (commuting or not) against the definition of g, for every
// loop width, for lengths around each register and block width, and for row i zero outside a
// random span of its words (the product then reads only the blocks holding that span).
TEST(PackedTableau, RowProductMatchesDefinitionForEveryWidth) {
    using vorn::internal::x_at;
    using vorn::internal::z_at;
    std::mt19937 rng(7);
    // mt19937 yields 32 bits per call, so two draws make one 64-bit word.
    const auto random_word = [&] { return (std::uint64_t{rng()} << 32) | rng(); };
    for (std::size_t lanes : loop_widths()) {
        vorn::internal::limit_row_product(lanes);
        for (std::size_t words = 0; words <= 19; ++words) {
            for (int trial = 0; trial < 30; ++trial) {
                const std::size_t length = vorn::internal::row_length(words);
                std::size_t lo = words == 0 ? 0 : rng() % (words + 1),
                            hi = words == 0 ? 0 : rng() % (words + 1);
                // Even trials use the full span; odd trials keep a random lo..hi unless it came
                // out reversed, which also falls back to the full span.
                if (trial % 2 == 0 || lo > hi) lo = 0, hi = words;
                std::vector<std::uint64_t> h(length, 0), i(length, 0);
                for (std::size_t w = 0; w < words; ++w) {
                    h[x_at(w)] = random_word();
                    h[z_at(w)] = random_word();
                    if (w >= lo && w < hi) i[x_at(w)] = random_word(), i[z_at(w)] = random_word();
                }
                // No signs are involved here, and the rows may anticommute, so the expected value
                // is any of 0..3, not just 0 or 2.
                long sum = 0;
                for (std::size_t j = 0; j < 64 * words; ++j) {
                    const auto bit = [&](const std::vector<std::uint64_t>& v, std::size_t at) {
                        return static_cast<int>((v[at] >> (j % 64)) & 1u);
                    };
                    const int x1 = bit(i, x_at(j / 64)), z1 = bit(i, z_at(j / 64)), x2 = bit(h, x_at(j / 64)),
                              z2 = bit(h, z_at(j / 64));
                    if (x1 == 1 && z1 == 1) sum += z2 - x2;
                    if (x1 == 1 && z1 == 0) sum += z2 * (2 * x2 - 1);
                    if (x1 == 0 && z1 == 1) sum += x2 * (1 - 2 * z2);
                }
                std::vector<std::uint64_t> expected(length);
                // Computed before the call, because row_product overwrites h in place with h XOR i
                // across the whole buffer.
                for (std::size_t w = 0; w < length; ++w) expected[w] = h[w] ^ i[w];
                const unsigned got = vorn::internal::row_product(h.data(), i.data(), {lo, hi});
                ASSERT_EQ(got, static_cast<unsigned>(((sum % 4) + 4) % 4))
                    << "lanes " << lanes << ", words " << words << ", span " << lo << ".." << hi;
                ASSERT_EQ(h, expected);
            }
        }
    }
    vorn::internal::limit_row_product(~std::size_t{0});
}

// rowsum (into ordinary rows and the scratch row), the bulk rowsums of a measurement, row copy
// and row clear on evolved tableaus: same rows as the reference, and the X columns kept in step.
TEST(PackedTableau, RowOperationsMatchReference) {
    std::mt19937 rng(5);
    for (std::size_t n : kSizes) {
        Tableau evolved(n);
        Reference ref(n);
        for (const Step& s : random_steps(n, 4 * n, rng)) {
            apply(evolved, s);
            ref.apply(s.kind, s.a, s.b);
        }
        RowTableau t(evolved);
        for (int op = 0; op < 40; ++op) {
            // h may be the scratch row 2n; i is an ordinary row different from h.
            const std::size_t h = rng() % (2 * n + 1);
            std::size_t i = rng() % (2 * n);
            while (i == h) i = rng() % (2 * n);
            const std::size_t q = rng() % n;
            switch (rng() % 5) {
                case 0:
                    t.rowsum(h, i);
                    ref.rowsum(h, i);
                    break;
                case 1:
                    // Mirrors the random branch of measure: every row except i that has X on q
                    // absorbs i.
                    t.rowsum_into_rows_with_x(i, q);
                    for (std::size_t row = 0; row < 2 * n; ++row) {
                        if (row != i && ref.x[row * n + q] == 1) ref.rowsum(row, i);
                    }
                    break;
                case 2:
                    t.copy_row(h, i);
                    ref.copy_row(h, i);
                    break;
                case 3:
                    // Mirrors the deterministic branch of measure: stabilizer n + row goes into
                    // scratch for each destabilizer row with X on q.
                    t.rowsum_stabilizers_into_scratch(q);
                    for (std::size_t row = 0; row < n; ++row) {
                        if (ref.x[row * n + q] == 1) ref.rowsum(2 * n, n + row);
                    }
                    break;
                default:
                    // Clearing then setting one Z bit mirrors how measure writes a fresh Z
                    // stabilizer.
                    t.clear_row(h);
                    ref.clear_row(h);
                    t.set_z(h, q);
                    ref.z[h * n + q] = 1;
                    break;
            }
            expect_same(t, ref, "n=" + std::to_string(n) + ", operation " + std::to_string(op));
            // The search over stabilizers must agree with a linear scan and return 2n when no
            // stabilizer has X on q.
            ASSERT_EQ(t.first_row_with_x(q, n, 2 * n), [&] {
                std::size_t p = n;
                while (p < 2 * n && ref.x[p * n + q] == 0) ++p;
                return p;
            }());
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The stabilizer back end against the reference procedure

struct RandomCase {
    Circuit circuit;
    Reference ref;
    vorn::MeasurementList measurements;
};

// A random Clifford circuit, with every qubit measured in a shuffled order, some twice into a
// second bit, and a few measured in the middle of the circuit (measurements read the final state).
// A local circuit acts only on 8 qubits across the first word boundary, so that most rows have
// bits in one word or two.
RandomCase random_case(std::size_t n, std::mt19937& rng, bool local) {
    // Local mode applies only for n above 68 and places gates on qubits 60..67, straddling the
    // 64-bit word boundary. The gate count is 3 * width plus 0..39.
    RandomCase c{Circuit(n), Reference(n), {}};
    const std::size_t first = local && n > 68 ? 60 : 0, width = local && n > 68 ? 8 : n;
    const std::vector<Step> steps = random_steps(n, 3 * width + rng() % 40, rng, first, width);
    std::size_t clbit = 0;
    for (std::size_t g = 0; g < steps.size(); ++g) {
        const Step& s = steps[g];
        const bool pair = s.kind == GateKind::cx || s.kind == GateKind::cy || s.kind == GateKind::cz ||
                          s.kind == GateKind::swap;
        c.circuit.add(Gate{s.kind,
                           pair ? std::vector<std::size_t>{s.a, s.b} : std::vector<std::size_t>{s.a},
                           "",
                           nullptr,
                           0,
                           {}});
        c.ref.apply(s.kind, s.a, s.b);
        // About one gate in 50 is followed by a measurement of a random qubit into the next clbit.
        if (rng() % 50 == 0) c.circuit.measure(rng() % n, clbit++);
    }
    std::vector<std::size_t> order(n);
    for (std::size_t q = 0; q < n; ++q) order[q] = q;
    std::shuffle(order.begin(), order.end(), rng);
    for (std::size_t q : order) {
        c.circuit.measure(q, clbit++);
        // One qubit in four is measured again into a further clbit, which exercises reuse of the
        // first outcome.
        if (rng() % 4 == 0) c.circuit.measure(q, clbit++);
    }
    c.measurements = vorn::collect_measurements(c.circuit);
    return c;
}

// Pauli strings with value +-1 (products of stabilizers, letters in either case), 0 (a random
// string, almost always) and 1 (all I).
std::vector<std::string> pauli_cases(const Reference& ref, std::mt19937& rng) {
    const std::size_t n = ref.n;
    std::vector<std::string> cases{std::string(n, 'I')};
    for (int k = 0; k < 6; ++k) {
        std::vector<std::uint8_t> x(n, 0), z(n, 0);
        // Multiplies a random subset of stabilizers bit by bit, ignoring signs, so the resulting
        // string has value +1 or -1 for this state.
        for (std::size_t i = n; i < 2 * n; ++i) {
            if (rng() % 2 == 0) continue;
            for (std::size_t q = 0; q < n; ++q) {
                x[q] ^= ref.x[i * n + q];
                z[q] ^= ref.z[i * n + q];
            }
        }
        std::string p(n, 'I');
        for (std::size_t q = 0; q < n; ++q) {
            const char c = x[q] ? (z[q] ? 'Y' : 'X') : (z[q] ? 'Z' : 'I');
            // Qubit q goes at position n - 1 - q, and about a third of the letters are lower case
            // so that case folding is tested.
            p[n - 1 - q] = rng() % 3 == 0 ? static_cast<char>(std::tolower(c)) : c;
        }
        cases.push_back(p);
        std::string noise(n, 'I');
        for (char& ch : noise) ch = "IXYZ"[rng() % 4];
        cases.push_back(noise);
    }
    return cases;
}

TEST(PackedStabilizer, ShotsEngineAndExpvalMatchReference) {
    std::mt19937 rng(2026);
    // Every size untouched, plus 127 and 129 with local gates. New circuits are drawn for each
    // loop width, since rng keeps advancing.
    std::vector<std::pair<std::size_t, bool>> cases;
    for (std::size_t n : kSizes) cases.emplace_back(n, false);
    for (std::size_t n : {127u, 129u}) cases.emplace_back(n, true);
    for (std::size_t lanes : loop_widths()) {
        vorn::internal::limit_row_product(lanes);
        for (const auto& [n, local] : cases) {
            const RandomCase c = random_case(n, rng, local);
            const auto sim = vorn::make_stabilizer_simulation(c.circuit);
            const std::string where =
                "lanes " + std::to_string(lanes) + ", n=" + std::to_string(n) + (local ? ", local" : "");
            // Both engines get the same seed, so equal bits and equal engine states afterwards
            // mean the simulator drew the same number of values at the same points.
            std::mt19937 engine(static_cast<unsigned>(n)), reference(static_cast<unsigned>(n));
            for (int shot = 0; shot < 6; ++shot) {
                ASSERT_EQ(sim->sample(engine), c.ref.sample(c.measurements, reference)) << where;
                ASSERT_EQ(engine, reference) << where;
            }
            // Many shots at once: the same rows, one scratch copy reused from shot to shot.
            const std::size_t width = c.measurements.n_clbits;
            // The table holds 5 shots one after another, n_clbits bytes each.
            const std::vector<std::uint8_t> table = sim->sample_many(engine, 5);
            ASSERT_EQ(table.size(), 5 * width) << where;
            for (std::size_t k = 0; k < 5; ++k) {
                const std::vector<int> expected = c.ref.sample(c.measurements, reference);
                ASSERT_TRUE(std::equal(expected.begin(), expected.end(), table.begin() + k * width)) << where;
            }
            ASSERT_EQ(engine, reference) << where;
            for (const std::string& p : pauli_cases(c.ref, rng)) {
                // Exact equality holds because the only possible values are 0, +1 and -1.
                ASSERT_EQ(sim->expval(p), c.ref.expval(p)) << where << ", " << p;
            }
        }
    }
    vorn::internal::limit_row_product(~std::size_t{0});
}

// ---------------------------------------------------------------------------------------------
// Scale

// GHZ on 10,000 qubits, fanned out from qubit 0 (the tableau alone was 400 MB one byte per bit):
// every shot has all bits equal, and the first measurement alone draws from the engine.
TEST(PackedStabilizer, TenThousandQubitGhzSamplesAllEqual) {
    // After H and the CX fan-out only the first measurement is random, so each shot uses one
    // engine draw, and the reference mirrors it with one low bit.
    const std::size_t n = 10000;
    Circuit c(n);
    c.h(0);
    for (std::size_t q = 1; q < n; ++q) c.cx(0, q);
    c.measure_all();
    const auto sim = vorn::make_stabilizer_simulation(c);
    std::mt19937 engine(3), reference(3);
    const std::vector<std::uint8_t> table = sim->sample_many(engine, 4);
    ASSERT_EQ(table.size(), 4 * n);
    int ones = 0;
    for (std::size_t shot = 0; shot < 4; ++shot) {
        const std::uint8_t first = static_cast<std::uint8_t>(reference() & 1u);
        ASSERT_TRUE(std::all_of(table.begin() + shot * n, table.begin() + (shot + 1) * n,
                                [&](std::uint8_t bit) { return bit == first; }));
        ones += first;
    }
    ASSERT_EQ(engine, reference);
    // With this seed the 4 shots must include both outcomes.
    EXPECT_GT(ones, 0);
    EXPECT_LT(ones, 4);
    // A single sample draws one more bit, continuing the same sequence.
    EXPECT_EQ(sim->sample(engine), std::vector<int>(n, static_cast<int>(reference() & 1u)));
    // The all-X string and Z on qubits 1 and 0 (the last two characters) stabilize the GHZ state.
    // Position 0 of z_on_top is qubit n - 1, a single Z whose value is 0.
    EXPECT_EQ(sim->expval(std::string(n, 'X')), 1.0);
    EXPECT_EQ(sim->expval(std::string(n - 2, 'I') + "ZZ"), 1.0);
    std::string z_on_top(n, 'I');
    z_on_top[0] = 'Z';
    EXPECT_EQ(sim->expval(z_on_top), 0.0);
}

}  // namespace
