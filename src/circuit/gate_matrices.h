#pragma once

#include <complex>
#include <cstddef>

// The pieces every gate matrix is made of: the 2x2 matrices of the single-qubit gates (also the
// target part of the controlled ones) and the ways of widening them. The catalog rows name these;
// the values are the very ones the gate kernels use, to the last bit, so a matrix must be built
// from them rather than recomputed some other way.
namespace vorn::internal {

using Amplitude = std::complex<double>;

struct Matrix2 {
    Amplitude m00, m01, m10, m11;
};

// Sine and cosine from one joint evaluation, so that both come from the same argument reduction.
void sin_cos(double angle, double* s, double* c);

// c and s of the half angle, 0.5 * theta.
void half_angle(double theta, double* c, double* s);

// 2x2 matrices by the angles they read (none for the fixed gates).
Matrix2 h_matrix(const double* params);
Matrix2 x_matrix(const double* params);
Matrix2 y_matrix(const double* params);
Matrix2 z_matrix(const double* params);
Matrix2 s_matrix(const double* params);
Matrix2 sdg_matrix(const double* params);
Matrix2 t_matrix(const double* params);
Matrix2 tdg_matrix(const double* params);
Matrix2 id_matrix(const double* params);
Matrix2 sx_matrix(const double* params);
Matrix2 sxdg_matrix(const double* params);
Matrix2 rx_matrix(const double* params);   // [theta]
Matrix2 ry_matrix(const double* params);   // [theta]
Matrix2 rz_matrix(const double* params);   // [theta]: determinant one
Matrix2 phase_matrix(const double* params);  // [lambda]: diag(1, e^{i lambda})
Matrix2 u_matrix(const double* params);    // [theta, phi, lambda]: m00 real, no global phase term
Matrix2 u4_matrix(const double* params);   // [theta, phi, lambda, gamma]: e^{i gamma} u

// The 2^k x 2^k identity, row-major.
void identity(Amplitude* out, std::size_t dim);

// The identity on 1 + n_controls qubits, with `m` acting on the last one where every control (the
// lower bits) is set.
void controlled(Amplitude* out, std::size_t n_controls, const Matrix2& m);

// The identity on `dim` basis states with states a and b exchanged.
void exchange(Amplitude* out, std::size_t dim, std::size_t a, std::size_t b);

}  // namespace vorn::internal
