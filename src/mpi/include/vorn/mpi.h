#pragma once

#include <mpi.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "vorn/distributed.h"

// The processes of an MPI communicator, for the distributed state (vorn/distributed.h). It lives in
// the optional Vorn::mpi library, built where CMake finds MPI, so that the main library and the
// Python wheel never depend on an MPI installation. Every message is a count of MPI_BYTE of at
// most max_message_bytes, which no MPI's int counts overflow.
namespace vorn {

class MpiCommunicator final : public Communicator {
public:
    // Does not take ownership: the caller keeps `comm` alive, and initialises and finalises MPI.
    explicit MpiCommunicator(MPI_Comm comm);

    int rank() const override { return rank_; }
    int size() const override { return size_; }
    void exchange(const void* send, void* receive, std::size_t bytes, int partner) override;
    void start_exchange(const void* send, void* receive, std::size_t bytes, int partner) override;
    void finish_exchange() override;
    void send(const void* data, std::size_t bytes, int to) override;
    void receive(void* data, std::size_t bytes, int from) override;
    void broadcast(void* data, std::size_t bytes, int root) override;
    void all_min(std::uint64_t* values, std::size_t count) override;

private:
    // The send and receive requests of each exchange started, oldest first.
    std::deque<std::array<MPI_Request, 2>> requests_;
    MPI_Comm comm_;
    int rank_ = 0;
    int size_ = 1;
};

}  // namespace vorn
