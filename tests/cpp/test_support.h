#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstddef>
#include <exception>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "vorn/circuit.h"
#include "vorn/statevector.h"

// Helpers that several test files use alike.
namespace vorn::test_support {

// Runs `call` and checks that it throws exactly `Exception` with exactly `message`.
template <class Exception, class Call>
void expect_error(Call call, const std::string& message) {
    try {
        call();
        ADD_FAILURE() << "no exception; expected: " << message;
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), message);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "wrong exception type: " << e.what();
    }
}

// Random amplitudes normalised to 1: enough structure for every Pauli to have a non-trivial value.
inline State random_state(std::size_t n, std::mt19937& rng) {
    std::normal_distribution<double> normal;
    State state;
    state.amplitudes.resize(std::size_t{1} << n);
    double norm = 0.0;
    for (std::complex<double>& a : state.amplitudes) {
        a = {normal(rng), normal(rng)};
        norm += std::norm(a);
    }
    for (std::complex<double>& a : state.amplitudes) a /= std::sqrt(norm);
    return state;
}

// A record as Circuit::add receives it, built by hand (so it may be malformed on purpose).
inline Gate record(GateKind kind, std::vector<std::size_t> qubits, std::vector<double> params = {}) {
    Gate gate;
    gate.kind = kind;
    gate.qubits = std::move(qubits);
    gate.params = std::move(params);
    return gate;
}

// Dense square matrices, row-major, dim x dim.
using DenseMatrix = std::vector<std::complex<double>>;

inline DenseMatrix product(const DenseMatrix& a, const DenseMatrix& b, std::size_t dim) {
    DenseMatrix c(dim * dim);
    for (std::size_t i = 0; i < dim; ++i)
        for (std::size_t l = 0; l < dim; ++l)
            for (std::size_t j = 0; j < dim; ++j) c[i * dim + j] += a[i * dim + l] * b[l * dim + j];
    return c;
}

inline DenseMatrix adjoint(const DenseMatrix& a, std::size_t dim) {
    DenseMatrix c(dim * dim);
    for (std::size_t i = 0; i < dim; ++i)
        for (std::size_t j = 0; j < dim; ++j) c[i * dim + j] = std::conj(a[j * dim + i]);
    return c;
}

}  // namespace vorn::test_support
