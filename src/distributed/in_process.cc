#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "vorn/distributed.h"

// A world of processes simulated by threads: each message is copied into the receiver's mailbox
// for its sender, so a send never waits, and a receive waits for the oldest message from that
// sender. Enough for the distributed algorithm, whose every receive has a matching send.
namespace vorn {
namespace {

class Mailboxes {
public:
    void post(int from, int to, const void* data, std::size_t bytes) {
        const auto* p = static_cast<const unsigned char*>(data);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            boxes_[{from, to}].emplace_back(p, p + bytes);
        }
        arrived_.notify_all();
    }

    void take(int from, int to, void* data, std::size_t bytes) {
        std::unique_lock<std::mutex> lock(mutex_);
        std::deque<std::vector<unsigned char>>& box = boxes_[{from, to}];
        arrived_.wait(lock, [&] { return !box.empty() || failed_; });
        if (box.empty()) throw std::runtime_error("vorn: another simulated process failed");
        if (box.front().size() != bytes) throw std::logic_error("vorn: a message of the wrong length");
        std::memcpy(data, box.front().data(), bytes);
        box.pop_front();
    }

    // Wakes every receive, which then fails, so that one process's exception ends the world.
    void fail() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            failed_ = true;
        }
        arrived_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::map<std::pair<int, int>, std::deque<std::vector<unsigned char>>> boxes_;
    bool failed_ = false;
};

class InProcessCommunicator final : public Communicator {
public:
    InProcessCommunicator(Mailboxes& boxes, int rank, int size) : boxes_(boxes), rank_(rank), size_(size) {}

    int rank() const override { return rank_; }
    int size() const override { return size_; }

    void exchange(const void* send_data, void* receive_data, std::size_t bytes, int partner) override {
        send(send_data, bytes, partner);
        receive(receive_data, bytes, partner);
    }
    // The send is a copy into the partner's mailbox, made at once; the receive waits for the finish.
    void start_exchange(const void* send_data, void* receive_data, std::size_t bytes, int partner) override {
        send(send_data, bytes, partner);
        receives_.push_back({receive_data, bytes, partner});
    }
    void finish_exchange() override {
        const PendingReceive oldest = receives_.front();
        receives_.pop_front();
        receive(oldest.data, oldest.bytes, oldest.from);
    }
    void send(const void* data, std::size_t bytes, int to) override { boxes_.post(rank_, to, data, bytes); }
    void receive(void* data, std::size_t bytes, int from) override { boxes_.take(from, rank_, data, bytes); }

private:
    struct PendingReceive {
        void* data;
        std::size_t bytes;
        int from;
    };
    std::deque<PendingReceive> receives_;
    Mailboxes& boxes_;
    const int rank_;
    const int size_;
};

}  // namespace

void run_in_process(int processes, const std::function<void(Communicator&)>& body) {
    if (processes < 1) throw std::invalid_argument("vorn: a simulated world needs at least one process");
    Mailboxes boxes;
    std::mutex first_mutex;
    std::exception_ptr first;  // what failed first; the others then fail for want of its messages
    std::vector<std::thread> threads;
    for (int r = 0; r < processes; ++r) {
        threads.emplace_back([&, r] {
            InProcessCommunicator comm(boxes, r, processes);
            try {
                body(comm);
            } catch (...) {
                {
                    std::lock_guard<std::mutex> lock(first_mutex);
                    if (!first) first = std::current_exception();
                }
                boxes.fail();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    if (first) std::rethrow_exception(first);
}

}  // namespace vorn
