#include <bit>
#include <stdexcept>
#include <vector>

#include "simulation/messages.h"
#include "stabilizer/row_product.h"
#include "stabilizer/row_tableau.h"

namespace vorn::internal {

// A random outcome (some stabilizer has an X on qubit a) collapses the state: the first such
// stabilizer p is multiplied into every other row with an X on a, moves to the destabilizers, and
// is replaced by +-Z_a with the drawn sign. A determined outcome is the sign of the product of the
// stabilizers whose destabilizers have an X on a, built in the scratch row.
int measure_qubit(RowTableau& t, std::size_t a, std::mt19937& engine) {
    const std::size_t n = t.n();
    const std::size_t p = t.first_row_with_x(a, n, 2 * n);
    if (p < 2 * n) {
        t.rowsum_into_rows_with_x(p, a);
        t.copy_row(p - n, p);
        t.clear_row(p);
        t.set_z(p, a);
        t.set_sign(p, (engine() & 1u) != 0);
        return t.sign(p) ? 1 : 0;
    }
    const std::size_t scratch = t.scratch();
    t.clear_row(scratch);
    t.rowsum_stabilizers_into_scratch(a);
    return t.sign(scratch) ? 1 : 0;
}

namespace {

// The qubits of a Pauli string by the letter acting on them, as bit masks of `words` words.
struct PauliMasks {
    std::vector<std::uint64_t> x, y, z;
};

// Row i after the change of basis that turns every X and Y of the string into Z: h on the X
// qubits; s, z, h on the Y qubits. Writes its words to `out` (a row of t.stride() words) and
// returns its phase. The qubits of different letters are disjoint, so the order of the qubits does
// not matter.
bool changed_row(const RowTableau& t, std::size_t i, const PauliMasks& m, std::uint64_t* out) {
    const std::uint64_t* r = t.row(i);
    std::uint64_t flips = 0;
    for (std::size_t w = 0; w < t.words(); ++w) {
        std::uint64_t xw = r[x_at(w)], zw = r[z_at(w)];
        const std::uint64_t ym = m.y[w], xm = m.x[w];
        flips ^= xw & zw & ym;  // s
        zw ^= xw & ym;
        flips ^= xw & ym;       // z
        flips ^= xw & zw & ym;  // h
        flips ^= xw & zw & xm;  // h
        const std::uint64_t swapped = ym | xm;
        out[x_at(w)] = (xw & ~swapped) | (zw & swapped);
        out[z_at(w)] = (zw & ~swapped) | (xw & swapped);
    }
    return t.sign(i) != ((std::popcount(flips) & 1) != 0);
}

// The parity of row i's X bits on the string's qubits after the change of basis (X bits stay on
// the Z qubits, Z bits become X bits on the X qubits, and X ^ Z on the Y qubits).
bool odd_x_parity(const RowTableau& t, std::size_t i, const PauliMasks& m) {
    const std::uint64_t* r = t.row(i);
    std::uint64_t bits = 0;
    for (std::size_t w = 0; w < t.words(); ++w) {
        const std::uint64_t x = r[x_at(w)], z = r[z_at(w)];
        bits ^= (x & m.z[w]) ^ (z & m.x[w]) ^ ((x ^ z) & m.y[w]);
    }
    return (std::popcount(bits) & 1) != 0;
}

}  // namespace

// After the change of basis the observable is the product of Z over the string's qubits Q. It
// anticommutes with some stabilizer (value 0) exactly when a stabilizer row has odd X parity on Q;
// otherwise it is +-1 times a product of stabilizers, whose sign the destabilizers with odd X
// parity on Q pick out in a scratch row. The changed rows are formed one at a time instead of in
// a copy of the tableau.
double pauli_expval(const RowTableau& t, const std::string& pauli) {
    const std::size_t n = t.n();
    if (pauli.size() != n) throw std::invalid_argument(pauli_length_message);
    const std::size_t words = t.words();
    PauliMasks m{std::vector<std::uint64_t>(words, 0), std::vector<std::uint64_t>(words, 0),
                 std::vector<std::uint64_t>(words, 0)};
    bool any = false;
    for (std::size_t j = 0; j < n; ++j) {
        char c = pauli[n - 1 - j];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        std::vector<std::uint64_t>* mask = nullptr;
        switch (c) {
            case 'I':
                continue;
            case 'X':
                mask = &m.x;
                break;
            case 'Y':
                mask = &m.y;
                break;
            case 'Z':
                mask = &m.z;
                break;
            default:
                throw std::invalid_argument(pauli_character_message(c));
        }
        (*mask)[j / 64] |= std::uint64_t{1} << (j % 64);
        any = true;
    }
    if (!any) return 1.0;
    for (std::size_t row = n; row < 2 * n; ++row) {
        if (odd_x_parity(t, row, m)) return 0.0;
    }
    std::vector<std::uint64_t> scratch(t.stride(), 0), row(t.stride(), 0);
    bool sign = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (!odd_x_parity(t, i, m)) continue;
        const bool row_sign = changed_row(t, n + i, m, row.data());
        const unsigned sum = row_product(scratch.data(), row.data(), WordSpan{0, words});
        sign = ((2u * sign + 2u * row_sign + sum) & 3u) == 2u;
    }
    return sign ? -1.0 : 1.0;
}

}  // namespace vorn::internal
