#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "vorn/distributed.h"

// How an mpi4py communicator reaches the split state: a Communicator whose messages are calls of
// the communicator's own buffer methods (Sendrecv, Send, Recv, Bcast, Allreduce) on views of the
// native buffers, so the module itself links no MPI and works with whichever MPI mpi4py was built
// against. Each call takes the interpreter lock for itself; the split run holds it only there.
namespace vorn::python {

// comm: an mpi4py.MPI.Comm (TypeError otherwise; ImportError naming the package without mpi4py).
std::shared_ptr<Communicator> mpi4py_communicator(const pybind11::object& comm);

// Under mpirun with more than one process, a call without comm= warns once per process that every
// process simulates the whole circuit on its own.
void warn_if_launched_split();

}  // namespace vorn::python
