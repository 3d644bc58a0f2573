/*
 * Defines the Python Simulation class in two steps: declare_simulation creates the class object,
 * and define_simulation, which needs that object, adds its members. The shot members hand off to
 * CallEngine, shot_count, sample_table and count_shots. The expectation members sum weighted Pauli
 * terms without the interpreter lock. density_of makes the density-matrix members refuse back ends
 * that keep no density matrix. The method property maps the back end's display name back to its
 * method spelling through the method table. Pickling and copying are refused through __reduce__.
 */
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <bit>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "arguments.h"
#include "bindings.h"
#include "hamiltonian_argument.h"
#include "seed_argument.h"
#include "shot_drawing.h"
#include "simulation/method_table.h"

namespace py = pybind11;

namespace vorn::python {
namespace {

// The terms are already converted to native values, so the whole sum runs without the lock; an
// empty Hamiltonian gives 0.0.
double hamiltonian_expval(const Simulation& simulation, const Hamiltonian& terms) {
    py::gil_scoped_release unlocked;
    double result = 0.0;
    for (const auto& [coefficient, pauli] : terms) result += simulation.expval(pauli) * coefficient;
    return result;
}

// Both density_matrix and probabilities go through this check, so each raises the same ValueError,
// naming the back end, for a simulation without a density matrix.
const DensityMatrix& density_of(const Simulation& s) {
    const DensityMatrix* rho = s.density_matrix();
    if (rho == nullptr) {
        throw py::value_error("the '" + std::string(s.name()) +
                              "' back end keeps no density matrix: use simulate(circuit, "
                              "method='density_matrix')");
    }
    return *rho;
}

// rho[r, c] as a C-ordered array (the native layout keeps r + 2^n c, the transpose in memory).
py::array_t<std::complex<double>> density_array(const DensityMatrix& rho) {
    // dim is 2^n, so 3 qubits give an 8 by 8 array of 64 entries. Each entry is read through
    // rho.at(r, c) into row-major order, with the lock held.
    const std::size_t dim = std::size_t{1} << rho.n_qubits;
    py::array_t<std::complex<double>> out({dim, dim});
    std::complex<double>* data = out.mutable_data();
    for (std::size_t r = 0; r < dim; ++r)
        for (std::size_t c = 0; c < dim; ++c) data[r * dim + c] = rho.at(r, c);
    return out;
}

// The method text of the row whose back end this is: every back end names itself by its row.
std::string method_of(const Simulation& s) {
    // The first row that has a maker and whose simulation_name equals the display name wins; a
    // name matching no row comes back unchanged as the fallback.
    for (const internal::MethodRow& row : internal::method_rows())
        if (row.make != nullptr && s.name() == row.simulation_name) return row.text;
    return std::string(s.name());
}

}  // namespace

// The returned class object must be passed to define_simulation before any member exists.
SimulationClass declare_simulation(py::module_& m) {
    return SimulationClass(m, "Simulation",
                           "A circuit simulated once by one back end (see simulate): draw shots, counts and "
                           "expectation values from it without simulating again.");
}

void define_simulation(SimulationClass& simulation) {
    simulation
        .def_property_readonly(
            "name", [](const Simulation& s) { return std::string(s.name()); },
            "The back end: 'state vector', 'stabilizer', 'trajectory' (shot by shot), 'density matrix' or "
            "'Pauli frames'.")
        .def_property_readonly("n_clbits", &Simulation::n_clbits, "Classical bits per shot.")
        .def_property_readonly(
            "method", &method_of,
            "The method that simulated the circuit, spelled as the ``method`` argument and chosen_method spell "
            "it: 'statevector', 'stabilizer', 'trajectory', 'density_matrix' or 'frames'. With method='auto' "
            "it is the method auto picked; with method='trajectory' on a circuit that needs no shot-by-shot run, the "
            "method that simulated it once. ``name`` is the back end's display name ('state vector' for "
            "'statevector', 'density matrix' for 'density_matrix', 'Pauli frames' for 'frames').")
        .def(
            "sample",
            [](const Simulation& s, const Seed& seed) {
                // A seed given as None leaves seed.value empty, so the default engine is used and
                // advanced.
                CallEngine engine(seed.value);
                std::vector<int> bits = s.sample(engine.get());
                engine.commit();
                return bits;
            },
            "One shot of the classical register, the same draw as vorn.sample(circuit, seed). Pass `seed` "
            "for a "
            "reproducible result.",
            py::arg("seed") = py::none())
        .def(
            "samples",
            [](const Simulation& s, const py::object& shots, const Seed& seed, bool packed) {
                // The count is validated before anything is drawn; packed only changes the layout
                // sample_table produces, not which shots are drawn.
                return sample_table(s, shot_count(shots), seed.value, packed);
            },
            "`shots` shots as a NumPy uint8 array of shape (shots, n_clbits): row k is the k-th of "
            "successive "
            "shots drawn from one generator (with `seed`, row 0 is sample(seed)). Column b is classical bit "
            "b. With ``packed=True`` the same shots come 8 bits to a byte, shape (shots, (n_clbits + 7) // "
            "8): bit b of a shot is bit b % 8 of byte b // 8 of its row, as "
            "``numpy.packbits(table, axis=1, bitorder='little')`` lays it out (and Stim's bit-packed "
            "samples), an eighth of the memory. The 'frames' method draws shots 1024 at a time, each batch "
            "from one output of the generator, so its row k is not the k-th of successive sample calls.",
            py::arg("shots"), py::arg("seed") = py::none(), py::arg("packed") = false)
        .def(
            "counts",
            [](const Simulation& s, const py::object& shots, const Seed& seed) {
                // Shots are drawn exactly as samples draws them with the same seed, then tallied
                // into a dict.
                return count_shots(s, shot_count(shots), seed.value);
            },
            "Draw `shots` shots and count them: a dict from the register as a bit string (classical bit 0 "
            "rightmost) to its count, in ascending order of bit string. Same shots as samples(shots, seed).",
            py::arg("shots") = 1024, py::arg("seed") = py::none())
        .def(
            "expval",
            [](const Simulation& s, const std::string& pauli) {
                // The lock is released only after the Pauli string has been converted to a native
                // string.
                py::gil_scoped_release unlocked;
                return s.expval(pauli);
            },
            "Expectation value of a Pauli string (rightmost character on qubit 0) on the simulated final "
            "state.",
            py::arg("pauli"))
        .def(
            "expval",
            [](const Simulation& s, const HamiltonianTerms& terms) { return hamiltonian_expval(s, terms.items); },
            "Expectation value of a Hamiltonian, a list of (coefficient, Pauli string) terms. The terms may also "
            "come as (Pauli string, coefficient) pairs, as Qiskit's ``SparsePauliOp.to_list()`` gives them, as a "
            "dict ``{pauli: coefficient}``, or as a Qiskit ``SparsePauliOp``. A complex coefficient counts by its "
            "real part when its imaginary part is at most 1e-12, and is refused (ValueError) otherwise.",
            py::arg("hamiltonian"))
        .def_property_readonly(
            "state",
            [](const Simulation& s) {
                const State* state = s.state();
                // A null state in a shot-by-shot run means no single final state exists; any other
                // null state is reported as the stabilizer case.
                if (state == nullptr && s.shot_by_shot()) {
                    throw py::value_error(
                        "a circuit simulated shot by shot has no single final state: every shot ends in a "
                        "state of its own");
                }
                if (state == nullptr) {
                    throw py::value_error(
                        "the stabilizer back end keeps a tableau, not a state vector: use "
                        "simulate(circuit, method='statevector') or run(circuit) for the state");
                }
                // countr_zero of the 2^n size gives n. The state's precision is passed along with
                // it, so a single-precision state is checked as such before it is copied out.
                internal::require_state_memory(static_cast<std::size_t>(std::countr_zero(state->size())),
                                               state->precision);
                return *state;
            },
            "A copy of the final state vector (state-vector back end only; the stabilizer back end raises "
            "ValueError).")
        .def("__repr__",
             [](const Simulation& s) {
                 return "<vorn.Simulation name='" + std::string(s.name()) +
                        "' n_clbits=" + std::to_string(s.n_clbits()) + ">";
             })
        // What a simulation holds (a state vector of up to 2^n amplitudes, a tableau, the state
        // of shots in flight) is cheaper to make again than to carry, and the circuit pickles
        // exactly: so a simulation is not pickled or copied, and says what to send instead.
        .def(
            "__reduce__",
            [](const Simulation&) -> py::tuple {
                // pickle and copy.copy both reach __reduce__ through object.__reduce_ex__, so
                // raising here makes both fail with this message.
                throw py::type_error(
                    "vorn: a Simulation cannot be pickled or copied: pickle the circuit (and the "
                    "NoiseModel, if any) and call vorn.simulate(circuit, ...) again where it is needed; "
                    "the same seed gives the same shots");
            },
            "Refused with TypeError: pickle the circuit and simulate it again instead.");

    // density_of raises before any array is allocated; each read of the property builds a new
    // array.
    simulation.def_property_readonly(
        "density_matrix", [](const Simulation& s) { return density_array(density_of(s)); },
        "A copy of the final density matrix as a complex128 array of shape (2^n, 2^n), entry [r, c] "
        "= <r|rho|c> (qubit q is bit q of r and c). Only the density-matrix method keeps one; a circuit "
        "whose measurements act where they stand gives the state averaged over their outcomes.");
    simulation.def(
        "probabilities",
        [](const Simulation& s) {
            // The diagonal comes back as a native vector and is copied into a new float64 array of
            // the same length, 2^n entries.
            const std::vector<double> p = probabilities(density_of(s));
            py::array_t<double> out(static_cast<py::ssize_t>(p.size()));
            std::copy(p.begin(), p.end(), out.mutable_data());
            return out;
        },
        "The exact probability of every basis state (the diagonal of density_matrix), as a float64 array "
        "in index order. Density-matrix method only.");
}

}  // namespace vorn::python
