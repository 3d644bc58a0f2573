#include "circuit/gate_catalog.h"

#include <cmath>

namespace vorn::internal {
namespace {

// 1/sqrt(2) as 1.0 / std::sqrt(2.0) gives it (0x3fe6a09e667f3bcc): every gate that needs it uses
// this very double.
constexpr double r = 0.7071067811865475;

// c and s of the half angle, 0.5 * theta.
void half_angle(double theta, double* c, double* s) { sin_cos(0.5 * theta, s, c); }

Matrix2 rx_matrix(double theta) {
    double c, s;
    half_angle(theta, &c, &s);
    return {{c, 0.0}, {0.0, -s}, {0.0, -s}, {c, 0.0}};
}

Matrix2 ry_matrix(double theta) {
    double c, s;
    half_angle(theta, &c, &s);
    return {{c, 0.0}, {-s, 0.0}, {s, 0.0}, {c, 0.0}};
}

// Determinant one: e^{-i theta/2} and e^{+i theta/2} on the diagonal.
Matrix2 rz_matrix(double theta) {
    double c, s;
    half_angle(theta, &c, &s);
    return {{c, -s}, {0.0, 0.0}, {0.0, 0.0}, {c, s}};
}

// Phase-gate form: m00 real, no global phase term.
Matrix2 u_matrix(double theta, double phi, double lambda) {
    double cos_lambda, sin_lambda, cos_phi, sin_phi, c, s, cos_sum, sin_sum;
    sin_cos(lambda, &sin_lambda, &cos_lambda);
    sin_cos(phi, &sin_phi, &cos_phi);
    half_angle(theta, &c, &s);
    sin_cos(lambda + phi, &sin_sum, &cos_sum);
    return {{c, 0.0},
            {-(cos_lambda * s), -(sin_lambda * s)},
            {cos_phi * s, s * sin_phi},
            {cos_sum * c, sin_sum * c}};
}

// e^{i gamma} u(theta, phi, lambda): the target part of the four-angle controlled u.
Matrix2 u4_matrix(const double* p) {
    const Matrix2 m = u_matrix(p[0], p[1], p[2]);
    double c, s;
    sin_cos(p[3], &s, &c);
    const Amplitude phase{c, s};
    return {phase * m.m00, phase * m.m01, phase * m.m10, phase * m.m11};
}

constexpr Matrix2 sx_matrix{{0.5, 0.5}, {0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}};
constexpr Matrix2 sxdg_matrix{{0.5, -0.5}, {0.5, 0.5}, {0.5, 0.5}, {0.5, -0.5}};

void identity(Amplitude* out, std::size_t dim) {
    for (std::size_t i = 0; i < dim * dim; ++i) out[i] = 0.0;
    for (std::size_t i = 0; i < dim; ++i) out[i * dim + i] = 1.0;
}

// The identity on 1 + n_controls qubits, with `m` acting on the last one where every control (the
// lower bits) is set.
void controlled(Amplitude* out, std::size_t n_controls, const Matrix2& m) {
    const std::size_t dim = std::size_t{2} << n_controls;
    identity(out, dim);
    const std::size_t i0 = (std::size_t{1} << n_controls) - 1;
    const std::size_t i1 = i0 | (std::size_t{1} << n_controls);
    out[i0 * dim + i0] = m.m00;
    out[i0 * dim + i1] = m.m01;
    out[i1 * dim + i0] = m.m10;
    out[i1 * dim + i1] = m.m11;
}

void single(Amplitude* out, const Matrix2& m) {
    out[0] = m.m00;
    out[1] = m.m01;
    out[2] = m.m10;
    out[3] = m.m11;
}

// The identity on `dim` basis states with states a and b exchanged.
void exchange(Amplitude* out, std::size_t dim, std::size_t a, std::size_t b) {
    identity(out, dim);
    out[a * dim + a] = 0.0;
    out[b * dim + b] = 0.0;
    out[a * dim + b] = 1.0;
    out[b * dim + a] = 1.0;
}

template <GateKind kind>
void fixed_single(const double* p, Amplitude* out) {
    single(out, single_qubit_matrix(kind, p));
}

template <GateKind kind>
void controlled_single(const double* p, Amplitude* out) {
    controlled(out, 1, single_qubit_matrix(kind, p));
}

void ch(const double*, Amplitude* out) { controlled(out, 1, {{r, 0.0}, {r, 0.0}, {r, 0.0}, {-r, 0.0}}); }
void cx(const double*, Amplitude* out) { controlled(out, 1, {0.0, 1.0, 1.0, 0.0}); }
void cy(const double*, Amplitude* out) { controlled(out, 1, {0.0, {0.0, -1.0}, {0.0, 1.0}, 0.0}); }
void cz(const double*, Amplitude* out) { controlled(out, 1, {1.0, 0.0, 0.0, -1.0}); }
void cp(const double* p, Amplitude* out) {
    double c, s;
    sin_cos(p[0], &s, &c);
    controlled(out, 1, {1.0, 0.0, 0.0, {c, s}});
}
void swap(const double*, Amplitude* out) { exchange(out, 4, 1, 2); }
void ccx(const double*, Amplitude* out) { exchange(out, 8, 3, 7); }
void cswap(const double*, Amplitude* out) { exchange(out, 8, 3, 5); }  // control set, a and b differ
void id(const double*, Amplitude* out) { identity(out, 2); }
void sx(const double*, Amplitude* out) { single(out, sx_matrix); }
void sxdg(const double*, Amplitude* out) { single(out, sxdg_matrix); }

void rxx(const double* p, Amplitude* out) {
    double c, s;
    half_angle(p[0], &c, &s);
    identity(out, 4);
    for (std::size_t i = 0; i < 4; ++i) {
        out[i * 4 + i] = c;
        out[i * 4 + (3 - i)] = {0.0, -s};
    }
}

void rzz(const double* p, Amplitude* out) {
    double c, s;
    half_angle(p[0], &c, &s);
    identity(out, 4);
    out[0] = {c, -s};
    out[5] = {c, s};
    out[10] = {c, s};
    out[15] = {c, -s};
}

void csx(const double*, Amplitude* out) { controlled(out, 1, sx_matrix); }
void cu4(const double* p, Amplitude* out) { controlled(out, 1, u4_matrix(p)); }

// Toffoli up to relative phases: the target flips where both controls are set, with phases -i
// and i, and the state with the first control and the target set takes the sign -1.
void rccx(const double*, Amplitude* out) {
    identity(out, 8);
    out[3 * 8 + 3] = 0.0;
    out[7 * 8 + 7] = 0.0;
    out[3 * 8 + 7] = {0.0, -1.0};
    out[7 * 8 + 3] = {0.0, 1.0};
    out[5 * 8 + 5] = -1.0;
}

void rc3x(const double*, Amplitude* out) {
    identity(out, 16);
    out[3 * 16 + 3] = {0.0, 1.0};
    out[7 * 16 + 7] = 0.0;
    out[15 * 16 + 15] = 0.0;
    out[7 * 16 + 15] = 1.0;
    out[15 * 16 + 7] = -1.0;
    out[11 * 16 + 11] = {0.0, -1.0};
}

void c3x(const double*, Amplitude* out) { controlled(out, 3, {0.0, 1.0, 1.0, 0.0}); }
void c3sqrtx(const double*, Amplitude* out) { controlled(out, 3, sx_matrix); }
void c4x(const double*, Amplitude* out) { controlled(out, 4, {0.0, 1.0, 1.0, 0.0}); }

using K = GateKind;

// Indexed by kind number; the static_assert below keeps it complete and in order.
constexpr GateInfo catalog[] = {
    {K::h, "h", "h", 1, 0, fixed_single<K::h>, false, true, 0, "H"},
    {K::x, "x", "x", 1, 0, fixed_single<K::x>, false, true, 0, "X"},
    {K::y, "y", "y", 1, 0, fixed_single<K::y>, false, true, 0, "Y"},
    {K::z, "z", "z", 1, 0, fixed_single<K::z>, true, true, 0, "Z"},
    {K::s, "s", "s", 1, 0, fixed_single<K::s>, true, true, 0, "S"},
    {K::sdg, "sdg", "sdg", 1, 0, fixed_single<K::sdg>, true, true, 0, "S\u2020"},
    {K::t, "t", "t", 1, 0, fixed_single<K::t>, true, false, 0, "T"},
    {K::tdg, "tdg", "tdg", 1, 0, fixed_single<K::tdg>, true, false, 0, "T\u2020"},
    {K::rx, "rx", "rx", 1, 1, fixed_single<K::rx>, false, false, 0, "Rx"},
    {K::ry, "ry", "ry", 1, 1, fixed_single<K::ry>, false, false, 0, "Ry"},
    {K::rz, "rz", "rz", 1, 1, fixed_single<K::rz>, true, false, 0, "Rz"},
    {K::u, "u", "U", 1, 3, fixed_single<K::u>, false, false, 0, "U"},
    {K::ch, "ch", "ch", 2, 0, ch, false, false, 1, "H"},
    {K::cx, "cx", "cx", 2, 0, cx, false, true, 1, "X"},
    {K::cy, "cy", "cy", 2, 0, cy, false, true, 1, "Y"},
    {K::cz, "cz", "cz", 2, 0, cz, true, true, 1, "Z"},
    {K::crx, "crx", "crx", 2, 1, controlled_single<K::rx>, false, false, 1, "Rx"},
    {K::cry, "cry", "cry", 2, 1, controlled_single<K::ry>, false, false, 1, "Ry"},
    {K::crz, "crz", "crz", 2, 1, controlled_single<K::rz>, true, false, 1, "Rz"},
    {K::cu, "cu", "cu3", 2, 3, controlled_single<K::u>, false, false, 1, "U"},
    {K::cp, "cp", "cp", 2, 1, cp, true, false, 1, "P"},
    {K::swap, "swap", "swap", 2, 0, swap, false, true, 0, ""},
    {K::ccx, "ccx", "ccx", 3, 0, ccx, false, false, 2, "X"},
    {K::cswap, "cswap", "cswap", 3, 0, cswap, false, false, 1, ""},
    {K::measure, "measure", "measure", 1, 0, nullptr, false, false, 0, "M"},
    {K::barrier, "barrier", "barrier", 0, 0, nullptr, false, false, 0, ""},
    {K::block, "block", "block", 0, 0, nullptr, false, false, 0, ""},
    {K::probe, "probe", "probe", 0, 0, nullptr, false, false, 0, ""},
    {K::id, "id", "id", 1, 0, id, true, true, 0, "I"},
    {K::sx, "sx", "sx", 1, 0, sx, false, true, 0, "\u221AX"},
    {K::sxdg, "sxdg", "sxdg", 1, 0, sxdg, false, true, 0, "\u221AX\u2020"},
    {K::rxx, "rxx", "rxx", 2, 1, rxx, false, false, 0, "Rxx"},
    {K::rzz, "rzz", "rzz", 2, 1, rzz, true, false, 0, "Rzz"},
    {K::csx, "csx", "csx", 2, 0, csx, false, false, 1, "\u221AX"},
    {K::cu4, "cu4", "cu", 2, 4, cu4, false, false, 1, "U"},
    {K::rccx, "rccx", "rccx", 3, 0, rccx, false, false, 0, "Rccx"},
    {K::rc3x, "rc3x", "rc3x", 4, 0, rc3x, false, false, 0, "Rc3x"},
    {K::c3x, "c3x", "c3x", 4, 0, c3x, false, false, 3, "X"},
    {K::c3sqrtx, "c3sqrtx", "c3sqrtx", 4, 0, c3sqrtx, false, false, 3, "\u221AX"},
    {K::c4x, "c4x", "c4x", 5, 0, c4x, false, false, 4, "X"},
    {K::reset, "reset", "reset", 1, 0, nullptr, false, false, 0, "|0>"},
    {K::conditioned, "conditioned", "if", 0, 0, nullptr, false, false, 0, "if"},
    {K::noise, "noise", "noise", 0, 0, nullptr, false, false, 0, ""},
    {K::readout_error, "readout_error", "readout_error", 1, 2, nullptr, false, false, 0, "RO"},
};

constexpr bool catalog_in_order() {
    for (std::uint32_t k = 0; k < std::size(catalog); ++k) {
        if (static_cast<std::uint32_t>(catalog[k].kind) != k) return false;
        if (catalog[k].n_qubits > max_gate_qubits) return false;
    }
    return std::size(catalog) == kind_count;
}
static_assert(catalog_in_order(), "one catalog row per kind, in kind order");

}  // namespace

void sin_cos(double angle, double* s, double* c) {
#if defined(__GLIBC__)
    ::sincos(angle, s, c);
#else
    *s = std::sin(angle);
    *c = std::cos(angle);
#endif
}

Matrix2 single_qubit_matrix(GateKind kind, const double* p) {
    switch (kind) {
        case K::h:
            return {{r, 0.0}, {r, 0.0}, {r, 0.0}, {-r, 0.0}};
        case K::x:
            return {{0.0, 0.0}, {1.0, 0.0}, {1.0, 0.0}, {0.0, 0.0}};
        case K::y:
            return {{0.0, 0.0}, {0.0, -1.0}, {0.0, 1.0}, {0.0, 0.0}};
        case K::z:
            return {{1.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, {-1.0, 0.0}};
        case K::s:
            return {{1.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, {0.0, 1.0}};
        case K::sdg:
            return {{1.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, {0.0, -1.0}};
        case K::t:
            return {{1.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, {r, r}};
        case K::tdg:
            return {{1.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, {r, -r}};
        case K::rx:
        case K::crx:
            return rx_matrix(p[0]);
        case K::ry:
        case K::cry:
            return ry_matrix(p[0]);
        case K::rz:
        case K::crz:
            return rz_matrix(p[0]);
        case K::u:
        case K::cu:
            return u_matrix(p[0], p[1], p[2]);
        case K::id:
            return {1.0, 0.0, 0.0, 1.0};
        case K::sx:
        case K::csx:
        case K::c3sqrtx:
            return sx_matrix;
        case K::sxdg:
            return sxdg_matrix;
        case K::cu4:
            return u4_matrix(p);
        case K::ch:
        case K::cx:
        case K::cy:
        case K::cz:
        case K::cp:
        case K::swap:
        case K::ccx:
        case K::cswap:
        case K::measure:
        case K::barrier:
        case K::block:
        case K::probe:
        case K::rxx:
        case K::rzz:
        case K::rccx:
        case K::rc3x:
        case K::c3x:
        case K::c4x:
        case K::reset:
        case K::conditioned:
        case K::noise:
        case K::readout_error:
            break;
    }
    return {1.0, 0.0, 0.0, 1.0};
}

const GateInfo* gate_info(GateKind kind) {
    const auto k = static_cast<std::uint32_t>(kind);
    return k < kind_count ? &catalog[k] : nullptr;
}

bool is_unitary(GateKind kind) {
    const GateInfo* info = gate_info(kind);
    return info != nullptr && info->matrix != nullptr;
}

std::vector<Amplitude> catalog_matrix(const Gate& gate) {
    const GateInfo& info = *gate_info(gate.kind);
    const std::size_t dim = std::size_t{1} << info.n_qubits;
    std::vector<Amplitude> matrix(dim * dim);
    info.matrix(gate.params.data(), matrix.data());
    return matrix;
}

}  // namespace vorn::internal
