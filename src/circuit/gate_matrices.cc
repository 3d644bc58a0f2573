/*
 * Builds the 2x2 matrices of the single-qubit gates, either from fixed entries or from the sine
 * and cosine of their angles. It also widens a 2x2 into a controlled matrix, or writes an exchange
 * of two basis states, on a full row-major identity. Entries run m00, m01, m10, m11, each a {real,
 * imaginary} pair.
 */
#include "circuit/gate_matrices.h"

#include <cmath>

namespace vorn::internal {
namespace {

// 1/sqrt(2) as 1.0 / std::sqrt(2.0) gives it (0x3fe6a09e667f3bcc): every gate that needs it uses
// this very double.
constexpr double r = 0.7071067811865475;

}  // namespace

// On glibc this is one sincos call; elsewhere it is two separate calls, so each result is whatever
// std::sin and std::cos give there.
void sin_cos(double angle, double* s, double* c) {
#if defined(__GLIBC__)
    ::sincos(angle, s, c);
#else
    *s = std::sin(angle);
    *c = std::cos(angle);
#endif
}

// The arguments are passed as (s, c) because sin_cos takes the sine first while half_angle returns
// the cosine first; swapping them would hand back the sine as the cosine.
void half_angle(double theta, double* c, double* s) { sin_cos(0.5 * theta, s, c); }

// h's only negative entry is m11 = -r, built from the same double as the other three entries.
Matrix2 h_matrix(const double*) { return {{r, 0.0}, {r, 0.0}, {r, 0.0}, {-r, 0.0}}; }
Matrix2 x_matrix(const double*) { return {{0.0, 0.0}, {1.0, 0.0}, {1.0, 0.0}, {0.0, 0.0}}; }
Matrix2 y_matrix(const double*) { return {{0.0, 0.0}, {0.0, -1.0}, {0.0, 1.0}, {0.0, 0.0}}; }
Matrix2 z_matrix(const double*) { return {{1.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, {-1.0, 0.0}}; }
Matrix2 s_matrix(const double*) { return {{1.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, {0.0, 1.0}}; }
Matrix2 sdg_matrix(const double*) { return {{1.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, {0.0, -1.0}}; }
// m11 is r + ir, which is e^{i pi/4}; tdg below negates only its imaginary part.
Matrix2 t_matrix(const double*) { return {{1.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, {r, r}}; }
Matrix2 tdg_matrix(const double*) { return {{1.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, {r, -r}}; }
Matrix2 id_matrix(const double*) { return {1.0, 0.0, 0.0, 1.0}; }
// The diagonal holds (1+i)/2 and the off-diagonal holds (1-i)/2; sxdg swaps the two.
Matrix2 sx_matrix(const double*) { return {{0.5, 0.5}, {0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}}; }
Matrix2 sxdg_matrix(const double*) { return {{0.5, -0.5}, {0.5, 0.5}, {0.5, 0.5}, {0.5, -0.5}}; }

// The diagonal is cos(theta/2) and the off-diagonal is -i sin(theta/2); theta = pi gives c near 0
// and s = 1, which is -iX.
Matrix2 rx_matrix(const double* p) {
    double c, s;
    half_angle(p[0], &c, &s);
    return {{c, 0.0}, {0.0, -s}, {0.0, -s}, {c, 0.0}};
}

// The entries are real, with the sine negated above the diagonal only.
Matrix2 ry_matrix(const double* p) {
    double c, s;
    half_angle(p[0], &c, &s);
    return {{c, 0.0}, {-s, 0.0}, {s, 0.0}, {c, 0.0}};
}

// e^{-i theta/2} and e^{+i theta/2} on the diagonal.
Matrix2 rz_matrix(const double* p) {
    double c, s;
    half_angle(p[0], &c, &s);
    return {{c, -s}, {0.0, 0.0}, {0.0, 0.0}, {c, s}};
}

// The whole angle is used, not half of it: lambda = pi/2 gives m11 near i.
Matrix2 phase_matrix(const double* p) {
    double c, s;
    sin_cos(p[0], &s, &c);
    return {1.0, 0.0, 0.0, {c, s}};
}

// m01 is -e^{i lambda} s, m10 is e^{i phi} s and m11 is e^{i(phi+lambda)} c. The last one's sine
// and cosine come from lambda + phi directly rather than from multiplying the two phases.
Matrix2 u_matrix(const double* p) {
    const double theta = p[0], phi = p[1], lambda = p[2];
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

// Reads a fourth angle, p[3], and multiplies every entry of u by e^{i gamma}.
Matrix2 u4_matrix(const double* p) {
    const Matrix2 m = u_matrix(p);
    double c, s;
    sin_cos(p[3], &s, &c);
    const Amplitude phase{c, s};
    return {phase * m.m00, phase * m.m01, phase * m.m10, phase * m.m11};
}

// out must hold dim*dim entries; all of them are zeroed before the diagonal is set.
void identity(Amplitude* out, std::size_t dim) {
    for (std::size_t i = 0; i < dim * dim; ++i) out[i] = 0.0;
    for (std::size_t i = 0; i < dim; ++i) out[i * dim + i] = 1.0;
}

// dim is 2^(n_controls+1). i0 has every control bit set and the target bit clear, and i1 adds the
// target bit. With n_controls = 2, dim is 8, i0 is 3 and i1 is 7, so m fills rows and columns 3
// and 7.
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

// a and b must be below dim. When a equals b, the diagonal entry is zeroed and then set back to 1,
// so the result is the identity.
void exchange(Amplitude* out, std::size_t dim, std::size_t a, std::size_t b) {
    identity(out, dim);
    out[a * dim + a] = 0.0;
    out[b * dim + b] = 0.0;
    out[a * dim + b] = 1.0;
    out[b * dim + a] = 1.0;
}

}  // namespace vorn::internal
