/*
 * Adds a density_matrix property and a probabilities method to the already-bound Python Simulation
 * class. Both go through density_of, which raises ValueError, naming the back end, when a
 * simulation keeps no density matrix. density_array copies the matrix into a fresh C-ordered
 * complex array.
 */
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <complex>
#include <cstddef>
#include <string>
#include <vector>

#include "bindings.h"
#include "vorn/simulation.h"

namespace py = pybind11;

namespace vorn::python {
namespace {

const DensityMatrix& density_of(const Simulation& s) {
    const DensityMatrix* rho = s.density_matrix();
    // A null pointer means the back end keeps no density matrix.
    if (rho == nullptr) {
        throw py::value_error("the '" + std::string(s.name()) +
                              "' back end keeps no density matrix: use simulate(circuit, "
                              "method='density_matrix')");
    }
    return *rho;
}

// rho[r, c] as a C-ordered array (the native layout keeps r + 2^n c, the transpose in memory).
py::array_t<std::complex<double>> density_array(const DensityMatrix& rho) {
    // dim is 2^n, so 3 qubits give an 8 by 8 array.
    const std::size_t dim = std::size_t{1} << rho.n_qubits;
    py::array_t<std::complex<double>> out({dim, dim});
    std::complex<double>* data = out.mutable_data();
    for (std::size_t r = 0; r < dim; ++r)
        for (std::size_t c = 0; c < dim; ++c) data[r * dim + c] = rho.at(r, c);
    return out;
}

}  // namespace

void bind_density(py::module_& m) {
    // The class is borrowed from the module, so Simulation must already be bound when bind_density
    // runs.
    auto simulation = py::reinterpret_borrow<py::classh<Simulation>>(m.attr("Simulation"));
    simulation.def_property_readonly(
        "density_matrix", [](const Simulation& s) { return density_array(density_of(s)); },
        "A copy of the final density matrix as a complex128 array of shape (2^n, 2^n), entry [r, c] "
        "= <r|rho|c> (qubit q is bit q of r and c). Only the density-matrix method keeps one; a circuit "
        "whose measurements act where they stand gives the state averaged over their outcomes.");
    simulation.def(
        "probabilities",
        [](const Simulation& s) {
            // probabilities reads the density matrix returned by density_of, so any other back end
            // raises the same ValueError.
            const std::vector<double> p = probabilities(density_of(s));
            py::array_t<double> out(static_cast<py::ssize_t>(p.size()));
            std::copy(p.begin(), p.end(), out.mutable_data());
            return out;
        },
        "The exact probability of every basis state (the diagonal of density_matrix), as a float64 array "
        "in index order. Density-matrix method only.");
}

}  // namespace vorn::python
