#include "simulation/tableau.h"

#include <cstring>
#include <stdexcept>

#include "simulation/messages.h"

namespace vorn::internal {
namespace {

// One row's bits on every qubit; the gate updates below touch one or two entries of it.
struct Row {
    std::uint8_t* x;
    std::uint8_t* z;
    std::uint8_t& r;
};

// Every gate update acts on each row on its own, so a gate made of several updates may apply
// them all to one row before moving to the next: the result equals that of full passes in turn.
template <class Update>
void for_each_row(Tableau& t, Update update) {
    const std::size_t n = t.n;
    std::uint8_t* x = t.x.data();
    std::uint8_t* z = t.z.data();
    std::uint8_t* r = t.r.data();
    for (std::size_t i = 0; i < 2 * n; ++i) update(Row{x + i * n, z + i * n, r[i]});
}

inline void h_row(Row row, std::size_t a) {
    row.r ^= row.x[a] & row.z[a];
    const std::uint8_t xa = row.x[a];
    row.x[a] = row.z[a];
    row.z[a] = xa;
}
inline void s_row(Row row, std::size_t a) {
    row.r ^= row.x[a] & row.z[a];
    row.z[a] ^= row.x[a];
}
inline void z_row(Row row, std::size_t a) { row.r ^= row.x[a]; }
inline void cx_row(Row row, std::size_t a, std::size_t b) {
    row.r ^= row.x[a] & row.z[b] & (row.x[b] ^ row.z[a] ^ 1);
    row.x[b] ^= row.x[a];
    row.z[a] ^= row.z[b];
}

}  // namespace

Tableau initial_tableau(std::size_t n) {
    Tableau t;
    t.n = n;
    t.x.assign((2 * n + 1) * n, 0);
    t.z.assign((2 * n + 1) * n, 0);
    t.r.assign(2 * n + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        t.x[i * n + i] = 1;
        t.z[(n + i) * n + i] = 1;
    }
    return t;
}

void apply_h(Tableau& t, std::size_t a) {
    for_each_row(t, [a](Row row) { h_row(row, a); });
}
void apply_x(Tableau& t, std::size_t a) {
    for_each_row(t, [a](Row row) { row.r ^= row.z[a]; });
}
void apply_y(Tableau& t, std::size_t a) {
    for_each_row(t, [a](Row row) { row.r ^= row.x[a] ^ row.z[a]; });
}
void apply_z(Tableau& t, std::size_t a) {
    for_each_row(t, [a](Row row) { z_row(row, a); });
}
void apply_s(Tableau& t, std::size_t a) {
    for_each_row(t, [a](Row row) { s_row(row, a); });
}
void apply_sdg(Tableau& t, std::size_t a) {
    for_each_row(t, [a](Row row) {
        s_row(row, a);
        z_row(row, a);
    });
}
void apply_cx(Tableau& t, std::size_t a, std::size_t b) {
    for_each_row(t, [a, b](Row row) { cx_row(row, a, b); });
}
void apply_cy(Tableau& t, std::size_t a, std::size_t b) {
    for_each_row(t, [a, b](Row row) {
        s_row(row, b);
        z_row(row, b);
        cx_row(row, a, b);
        s_row(row, b);
    });
}
void apply_cz(Tableau& t, std::size_t a, std::size_t b) {
    for_each_row(t, [a, b](Row row) {
        h_row(row, b);
        cx_row(row, a, b);
        h_row(row, b);
    });
}
void apply_swap(Tableau& t, std::size_t a, std::size_t b) {
    for_each_row(t, [a, b](Row row) {
        cx_row(row, a, b);
        cx_row(row, b, a);
        cx_row(row, a, b);
    });
}

// The phase sum over qubits j of g(x_ij, z_ij, x_hj, z_hj). g is non-zero exactly where the two
// single-qubit Paulis anticommute, a = x_i z_h ^ z_i x_h; it is +1 when row h holds the successor of
// row i's Pauli in the cycle X -> Y -> Z -> X and -1 otherwise. Over the six anticommuting pairs
// the -1 cases are exactly those where x_i z_h differs from the parity of the product's bits
// (x_i ^ x_h ^ z_i ^ z_h), so g = a - 2 * (a & (that parity ^ x_i z_h)).
// Only the sum mod 4 decides the new phase, so it is accumulated in a wrapping byte (256 is a
// multiple of 4). The bytewise, branch-free loop over two distinct rows lets the compiler work on
// many qubits per instruction.
void rowsum(Tableau& t, std::size_t h, std::size_t i) {
    const std::size_t n = t.n;
    std::uint8_t* __restrict xh = t.x.data() + h * n;
    std::uint8_t* __restrict zh = t.z.data() + h * n;
    const std::uint8_t* __restrict xi = t.x.data() + i * n;
    const std::uint8_t* __restrict zi = t.z.data() + i * n;
    std::uint8_t sum = 0;
    for (std::size_t j = 0; j < n; ++j) {
        const std::uint8_t x1 = xi[j], z1 = zi[j], x2 = xh[j], z2 = zh[j];
        const std::uint8_t x1z2 = x1 & z2;
        const std::uint8_t anticommute = x1z2 ^ (z1 & x2);
        const std::uint8_t x = x1 ^ x2, z = z1 ^ z2;
        const std::uint8_t negative = anticommute & (x ^ z ^ x1z2);
        sum = static_cast<std::uint8_t>(sum + anticommute - 2 * negative);
        xh[j] = x;
        zh[j] = z;
    }
    const unsigned s = 2u * t.r[h] + 2u * t.r[i] + sum;
    t.r[h] = (s & 3u) == 2u ? 1 : 0;
}

int measure_qubit(Tableau& t, std::size_t a, std::mt19937& engine) {
    const std::size_t n = t.n;
    std::uint8_t* x = t.x.data();
    std::uint8_t* z = t.z.data();
    std::size_t p = n;
    while (p < 2 * n && x[p * n + a] == 0) ++p;
    if (p < 2 * n) {
        for (std::size_t i = 0; i < 2 * n; ++i) {
            if (i != p && x[i * n + a] != 0) rowsum(t, i, p);
        }
        std::memcpy(x + (p - n) * n, x + p * n, n);
        std::memcpy(z + (p - n) * n, z + p * n, n);
        t.r[p - n] = t.r[p];
        std::memset(x + p * n, 0, n);
        std::memset(z + p * n, 0, n);
        z[p * n + a] = 1;
        t.r[p] = static_cast<std::uint8_t>(engine() & 1u);
        return t.r[p];
    }
    const std::size_t scratch = 2 * n;
    std::memset(x + scratch * n, 0, n);
    std::memset(z + scratch * n, 0, n);
    t.r[scratch] = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (x[i * n + a] != 0) rowsum(t, scratch, i + n);
    }
    return t.r[scratch];
}

// Rotates every non-identity factor to Z (H for X; S, Z, H for Y), so the observable becomes a
// product of Z over the set Q. It anticommutes with some stabilizer (value 0) exactly when a
// stabilizer row has odd X parity on Q; otherwise it is +-1 times a product of stabilizers, whose
// sign the destabilizers with odd X parity on Q pick out in the scratch row.
double pauli_expval(const Tableau& tableau, const std::string& pauli) {
    const std::size_t n = tableau.n;
    if (pauli.size() != n) throw std::invalid_argument(pauli_length_message);
    Tableau t = tableau;
    std::vector<std::size_t> q_set;
    for (std::size_t j = 0; j < n; ++j) {
        char c = pauli[n - 1 - j];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        switch (c) {
            case 'I':
                continue;
            case 'Z':
                break;
            case 'X':
                apply_h(t, j);
                break;
            case 'Y':
                for_each_row(t, [j](Row row) {
                    s_row(row, j);
                    z_row(row, j);
                    h_row(row, j);
                });
                break;
            default:
                throw std::invalid_argument(pauli_character_message(c));
        }
        q_set.push_back(j);
    }
    if (q_set.empty()) return 1.0;
    const auto odd_x_parity = [&](std::size_t row) {
        const std::uint8_t* xr = t.x.data() + row * n;
        unsigned parity = 0;
        for (std::size_t q : q_set) parity ^= xr[q];
        return parity != 0;
    };
    for (std::size_t row = n; row < 2 * n; ++row) {
        if (odd_x_parity(row)) return 0.0;
    }
    const std::size_t scratch = 2 * n;
    std::memset(t.x.data() + scratch * n, 0, n);
    std::memset(t.z.data() + scratch * n, 0, n);
    t.r[scratch] = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (odd_x_parity(i)) rowsum(t, scratch, n + i);
    }
    return t.r[scratch] != 0 ? -1.0 : 1.0;
}

}  // namespace vorn::internal
