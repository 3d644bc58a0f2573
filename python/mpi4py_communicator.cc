/*
 * Adapts an mpi4py communicator to the Communicator interface. Each operation takes the
 * interpreter lock and calls the matching buffer method of the Python communicator on a memoryview
 * over the caller's native memory, always with the same tag. mpi4py_communicator imports
 * mpi4py.MPI when it is called and checks the argument's type before building the adapter. Started
 * exchanges queue their request pairs, and finish_exchange waits on them oldest first, so each
 * finish pairs with the start of the same rank in order. warn_if_launched_split reads launcher
 * environment variables so it can warn once when several processes each run on their own.
 */
#include "mpi4py_communicator.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <string>
#include <utility>

namespace py = pybind11;

namespace vorn::python {
namespace {

// The distributed algorithm's messages follow one order on every process, so one tag serves all.
constexpr int tag = 1;

class Mpi4pyCommunicator final : public Communicator {
public:
    // Caches the MPI datatype and operation objects so calls skip the module lookups; rank and
    // size are read once and held for the adapter's life.
    Mpi4pyCommunicator(py::object comm, const py::module_& mpi)
        : comm_(std::move(comm)),
          mpi_(mpi),
          byte_(mpi.attr("BYTE")),
          uint64_(mpi.attr("UINT64_T")),
          min_(mpi.attr("MIN")),
          in_place_(mpi.attr("IN_PLACE")),
          rank_(comm_.attr("Get_rank")().cast<int>()),
          size_(comm_.attr("Get_size")().cast<int>()) {}

    // The split run releases the interpreter lock, so the destructor takes it before dropping the
    // Python references, pending requests included, so that their reference counts never change
    // without it.
    ~Mpi4pyCommunicator() override {
        py::gil_scoped_acquire lock;
        requests_.clear();
        comm_ = mpi_ = py::object();
        byte_ = uint64_ = min_ = in_place_ = py::object();
    }

    int rank() const override { return rank_; }
    int size() const override { return size_; }

    // One blocking call both sends to and receives from the partner, so two processes exchanging
    // with each other cannot deadlock over which goes first.
    void exchange(const void* send_data, void* receive_data, std::size_t bytes, int partner) override {
        py::gil_scoped_acquire lock;
        comm_.attr("Sendrecv")(bytes_of(send_data, bytes), partner, tag, bytes_of(receive_data, bytes), partner, tag);
    }
    void start_exchange(const void* send_data, void* receive_data, std::size_t bytes, int partner) override {
        py::gil_scoped_acquire lock;
        // The receive is posted before the send. Both request objects are kept in requests_ until
        // finish_exchange, and the caller must keep both buffers alive and untouched until then.
        py::object received = comm_.attr("Irecv")(bytes_of(receive_data, bytes), partner, tag);
        py::object sent = comm_.attr("Isend")(bytes_of(send_data, bytes), partner, tag);
        requests_.push_back(py::make_tuple(sent, received));
    }
    void finish_exchange() override {
        py::gil_scoped_acquire lock;
        // Completes the oldest started exchange: with three starts pending, the first finish waits
        // on the first start. It may be called only after a matching start_exchange.
        const py::object pair = std::move(requests_.front());
        requests_.pop_front();
        mpi_.attr("Request").attr("Waitall")(py::list(pair));
    }
    void send(const void* data, std::size_t bytes, int to) override {
        py::gil_scoped_acquire lock;
        comm_.attr("Send")(bytes_of(data, bytes), to, tag);
    }
    void receive(void* data, std::size_t bytes, int from) override {
        py::gil_scoped_acquire lock;
        comm_.attr("Recv")(bytes_of(data, bytes), from, tag);
    }
    void broadcast(void* data, std::size_t bytes, int root) override {
        py::gil_scoped_acquire lock;
        auto* p = static_cast<unsigned char*>(data);
        // Sends the buffer in chunks of at most max_message_bytes, and every process walks the
        // same offsets. With a limit of L, a size of 2L + 1 goes out as three broadcasts of L, L
        // and 1 bytes.
        for (std::size_t done = 0; done < bytes; done += max_message_bytes)
            comm_.attr("Bcast")(bytes_of(p + done, std::min(max_message_bytes, bytes - done)), root);
    }
    void all_min(std::uint64_t* values, std::size_t count) override {
        py::gil_scoped_acquire lock;
        // per_message is a whole number of uint64 values, so a chunk never splits a value.
        // IN_PLACE makes each process's buffer both the input and the output of the element-wise
        // minimum.
        const std::size_t per_message = max_message_bytes / sizeof(std::uint64_t);
        for (std::size_t done = 0; done < count; done += per_message) {
            const std::size_t n = std::min(per_message, count - done);
            const py::memoryview view =
                py::memoryview::from_memory(values + done, static_cast<py::ssize_t>(n * sizeof(std::uint64_t)));
            comm_.attr("Allreduce")(in_place_, py::make_tuple(view, n, uint64_), min_);
        }
    }

private:
    // [buffer, count, MPI.BYTE]: mpi4py's spelling of a message of raw bytes.
    py::tuple bytes_of(const void* data, std::size_t bytes) const {
        return py::make_tuple(py::memoryview::from_memory(data, static_cast<py::ssize_t>(bytes)), bytes, byte_);
    }
    // Overload for writable memory, used for receive buffers.
    py::tuple bytes_of(void* data, std::size_t bytes) const {
        return py::make_tuple(py::memoryview::from_memory(data, static_cast<py::ssize_t>(bytes)), bytes, byte_);
    }

    // Owned references to the Python communicator and module, kept for the adapter's whole life.
    py::object comm_;
    py::object mpi_;
    std::deque<py::object> requests_;  // (send, receive) request pairs of the exchanges started, oldest first
    // MPI.BYTE, MPI.UINT64_T, MPI.MIN and MPI.IN_PLACE, looked up once by the constructor.
    py::object byte_, uint64_, min_, in_place_;
    int rank_;
    int size_;
};

// The process count an MPI launcher gives its processes, or 0 outside one: Open MPI's, then the
// PMI variables of MPICH's launcher and of PMIx.
long launched_processes() {
    // The variables are checked in this order, and the first one that is set decides. A value with
    // no leading digits parses as 0, which counts as not launched.
    for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMI_SIZE", "PMIX_SIZE"}) {
        if (const char* value = std::getenv(name)) return std::strtol(value, nullptr, 10);
    }
    return 0;
}

}  // namespace

std::shared_ptr<Communicator> mpi4py_communicator(const py::object& comm) {
    py::module_ mpi;
    try {
        mpi = py::module_::import("mpi4py.MPI");
    } catch (py::error_already_set& e) {
        // Errors other than ImportError propagate unchanged. An ImportError is replaced by one
        // that names the package to install.
        if (!e.matches(PyExc_ImportError)) throw;
        throw py::import_error("comm= needs mpi4py (pip install mpi4py), built against the MPI that mpirun runs");
    }
    // isinstance against mpi4py.MPI.Comm, so instances of its subclasses pass as well.
    if (!py::isinstance(comm, mpi.attr("Comm")))
        throw py::type_error("comm must be an mpi4py communicator (mpi4py.MPI.Comm), got " +
                             std::string(py::str(py::type::of(comm).attr("__name__"))));
    return std::make_shared<Mpi4pyCommunicator>(comm, mpi);
}

void warn_if_launched_split() {
    static std::atomic<bool> warned{false};
    const long processes = launched_processes();
    // exchange(true) returns the old flag, so even across threads only the first call past the
    // count check warns. A run with one process, or with none, never sets the flag.
    if (processes <= 1 || warned.exchange(true)) return;
    const std::string message = "vorn: this is one of " + std::to_string(processes) +
                                " processes that an MPI launcher started, and each simulates the whole circuit "
                                "on its own; pass comm=mpi4py.MPI.COMM_WORLD to split one state over them";
    // PyErr_WarnEx returns nonzero when warnings are turned into errors; that Python exception is
    // then raised through error_already_set.
    if (PyErr_WarnEx(PyExc_RuntimeWarning, message.c_str(), 1) != 0) throw py::error_already_set();
}

}  // namespace vorn::python
