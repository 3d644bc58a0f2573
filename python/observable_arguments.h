#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "hamiltonian_argument.h"
#include "vorn/simulation.h"

// The observables of the parameterised calls: one Pauli string or one Hamiltonian (in any form the
// Hamiltonian argument takes), or, where several are asked for, a list of them.
namespace vorn::python {

inline Hamiltonian one_observable(const pybind11::handle& observable) {
    if (pybind11::isinstance<pybind11::str>(observable)) return {{1.0, observable.cast<std::string>()}};
    return observable.cast<HamiltonianTerms>().items;
}

// A list whose entries are each a Pauli string or a Hamiltonian is several observables; anything
// else is one.
inline std::vector<Hamiltonian> observable_list(const pybind11::handle& observables) {
    if (pybind11::isinstance<pybind11::list>(observables) || pybind11::isinstance<pybind11::tuple>(observables)) {
        const auto items = observables.cast<pybind11::sequence>();
        bool several = items.size() > 0;
        for (const pybind11::handle item : items) {
            const bool pauli = pybind11::isinstance<pybind11::str>(item);
            const bool hamiltonian = pybind11::isinstance<pybind11::list>(item) || pybind11::isinstance<pybind11::dict>(item) ||
                                     pybind11::hasattr(item, "to_list");
            several = several && (pauli || hamiltonian);
        }
        if (several) {
            std::vector<Hamiltonian> list;
            for (const pybind11::handle item : items) list.push_back(one_observable(item));
            return list;
        }
    }
    return {one_observable(observables)};
}

}  // namespace vorn::python
