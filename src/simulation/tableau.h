#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vorn::internal {

// Stabilizer tableau with destabilizers, one byte (0 or 1) per bit, row-major: the bit of row w on
// qubit q is at w * n + q. Rows 0..n-1 are destabilizers, n..2n-1 stabilizer generators, 2n a
// scratch row. Row w stands for (-1)^r[w] * prod_q X^x Z^z (both bits set meaning Y).
struct Tableau {
    std::size_t n = 0;
    std::vector<std::uint8_t> x;
    std::vector<std::uint8_t> z;
    std::vector<std::uint8_t> r;
};

// The tableau of the all-zeros state: destabilizer i is X_i, stabilizer n+i is Z_i.
Tableau initial_tableau(std::size_t n);

// Gate updates over rows 0..2n-1 (never the scratch row).
void apply_h(Tableau& t, std::size_t a);
void apply_x(Tableau& t, std::size_t a);
void apply_y(Tableau& t, std::size_t a);
void apply_z(Tableau& t, std::size_t a);
void apply_s(Tableau& t, std::size_t a);
void apply_sdg(Tableau& t, std::size_t a);
void apply_cx(Tableau& t, std::size_t a, std::size_t b);
void apply_cy(Tableau& t, std::size_t a, std::size_t b);
void apply_cz(Tableau& t, std::size_t a, std::size_t b);
void apply_swap(Tableau& t, std::size_t a, std::size_t b);

// Multiplies row i into row h, phase included.
void rowsum(Tableau& t, std::size_t h, std::size_t i);

// Measures qubit a in the Z basis, updating the tableau; a random outcome takes the lowest bit of
// one engine output, a determined one draws nothing.
int measure_qubit(Tableau& t, std::size_t a, std::mt19937& engine);

// The exact expectation value (-1, 0 or +1) of a Pauli string whose rightmost character acts on
// qubit 0; works on its own copy of the tableau.
double pauli_expval(const Tableau& tableau, const std::string& pauli);

}  // namespace vorn::internal
