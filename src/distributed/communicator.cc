/*
 * Collective helpers built on the Communicator's own send, receive, exchange, rank and size.
 * start_exchange queues a paired exchange, and finish_exchange carries out the oldest one, so each
 * finish needs an earlier start. broadcast and all_min split their data into messages of at most
 * max_message_bytes. Every process walks the same chunk sequence, so the sends and receives pair
 * up.
 */
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vorn/distributed.h"

namespace vorn {

Communicator::~Communicator() = default;

void Communicator::start_exchange(const void* send_data, void* receive_data, std::size_t bytes, int partner) {
    pending_.push_back({send_data, receive_data, bytes, partner});
}

void Communicator::finish_exchange() {
    // The entry is copied before pop_front destroys it.
    const Pending oldest = pending_.front();
    pending_.pop_front();
    exchange(oldest.send, oldest.receive, oldest.bytes, oldest.partner);
}

// Root sends to each process in turn, in messages of at most max_message_bytes.
void Communicator::broadcast(void* data, std::size_t bytes, int root) {
    auto* p = static_cast<unsigned char*>(data);
    // Example: with 10 bytes and a maximum of 4, the messages are 4, 4 and 2 bytes long. Zero
    // bytes sends nothing.
    for (std::size_t done = 0; done < bytes; done += max_message_bytes) {
        const std::size_t length = std::min(max_message_bytes, bytes - done);
        if (rank() == root) {
            for (int r = 0; r < size(); ++r)
                if (r != root) send(p + done, length, r);
        } else {
            receive(p + done, length, root);
        }
    }
}

// Process 0 takes the minimum of everyone's values and broadcasts it.
void Communicator::all_min(std::uint64_t* values, std::size_t count) {
    const std::size_t bytes = count * sizeof(std::uint64_t);
    if (rank() == 0) {
        std::vector<std::uint64_t> other(count);
        // Process 0 receives from ranks 1 to size-1 in turn and folds each one in element by
        // element.
        for (int r = 1; r < size(); ++r) {
            for (std::size_t done = 0; done < bytes; done += max_message_bytes)
                receive(reinterpret_cast<unsigned char*>(other.data()) + done,
                        std::min(max_message_bytes, bytes - done), r);
            for (std::size_t i = 0; i < count; ++i) values[i] = std::min(values[i], other[i]);
        }
    } else {
        for (std::size_t done = 0; done < bytes; done += max_message_bytes)
            send(reinterpret_cast<const unsigned char*>(values) + done, std::min(max_message_bytes, bytes - done), 0);
    }
    // The result goes back out from process 0, so every process ends with the same minima.
    broadcast(values, bytes, 0);
}

}  // namespace vorn
