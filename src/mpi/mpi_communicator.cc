/*
 * Carries the Communicator operations over MPI as point-to-point, broadcast and reduction calls
 * with one tag. Sizes pass through count_of or are split into pieces of at most max_message_bytes.
 * Nonblocking exchanges are queued and finished in the order they were started.
 */
#include "vorn/mpi.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace vorn {
namespace {

// The distributed algorithm's messages follow one order on every process, so one tag serves all.
constexpr int tag = 1;

// Throws std::length_error before the cast, so a larger size never wraps into a wrong int count.
int count_of(std::size_t bytes) {
    if (bytes > max_message_bytes) throw std::length_error("vorn: an MPI message of " + std::to_string(bytes) +
                                                           " bytes is over the limit of " +
                                                           std::to_string(max_message_bytes));
    return static_cast<int>(bytes);
}

}  // namespace

// Rank and size are read once here and cached for rank() and size().
MpiCommunicator::MpiCommunicator(MPI_Comm comm) : comm_(comm) {
    MPI_Comm_rank(comm_, &rank_);
    MPI_Comm_size(comm_, &size_);
}

void MpiCommunicator::exchange(const void* send_data, void* receive_data, std::size_t bytes, int partner) {
    // Uses one combined send and receive, so two partners exchanging with each other at once do
    // not both block in a send.
    MPI_Sendrecv(send_data, count_of(bytes), MPI_BYTE, partner, tag, receive_data, count_of(bytes), MPI_BYTE, partner,
                 tag, comm_, MPI_STATUS_IGNORE);
}

void MpiCommunicator::start_exchange(const void* send_data, void* receive_data, std::size_t bytes, int partner) {
    std::array<MPI_Request, 2> pair{};
    MPI_Irecv(receive_data, count_of(bytes), MPI_BYTE, partner, tag, comm_, &pair[1]);
    MPI_Isend(send_data, count_of(bytes), MPI_BYTE, partner, tag, comm_, &pair[0]);
    requests_.push_back(pair);
}

// Waits on the oldest exchange started. Each call needs one unfinished start_exchange, and both of
// its buffers must stay untouched until then.
void MpiCommunicator::finish_exchange() {
    std::array<MPI_Request, 2> pair = requests_.front();
    requests_.pop_front();
    MPI_Waitall(2, pair.data(), MPI_STATUSES_IGNORE);
}

void MpiCommunicator::send(const void* data, std::size_t bytes, int to) {
    MPI_Send(data, count_of(bytes), MPI_BYTE, to, tag, comm_);
}

void MpiCommunicator::receive(void* data, std::size_t bytes, int from) {
    MPI_Recv(data, count_of(bytes), MPI_BYTE, from, tag, comm_, MPI_STATUS_IGNORE);
}

void MpiCommunicator::broadcast(void* data, std::size_t bytes, int root) {
    auto* p = static_cast<unsigned char*>(data);
    // Every process must call this with the same bytes so that each runs the same pieces; 0 bytes
    // sends nothing.
    for (std::size_t done = 0; done < bytes; done += max_message_bytes)
        MPI_Bcast(p + done, count_of(std::min(max_message_bytes, bytes - done)), MPI_BYTE, root, comm_);
}

void MpiCommunicator::all_min(std::uint64_t* values, std::size_t count) {
    const std::size_t per_message = max_message_bytes / sizeof(std::uint64_t);
    // Takes the elementwise minimum across all processes in place, at most per_message values per
    // call.
    for (std::size_t done = 0; done < count; done += per_message) {
        const int n = static_cast<int>(std::min(per_message, count - done));
        MPI_Allreduce(MPI_IN_PLACE, values + done, n, MPI_UINT64_T, MPI_MIN, comm_);
    }
}

}  // namespace vorn
