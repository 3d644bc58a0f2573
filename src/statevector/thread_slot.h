#pragma once

#include <pthread.h>

// Data kept per thread (the nesting flag of the worker pool, the interrupt check, the default random
// engines) lives in POSIX thread-specific slots rather than in C++ thread_local variables. In a
// shared object loaded at run time, as the Python module is, a thread_local is placed in a block the
// C library allocates on the thread's first touch, and when that allocation fails the C library
// aborts the process ("cannot allocate memory for thread-local data"), which no caller can catch. A
// slot is a pointer the thread itself carries (the first 32 slots of a thread live in its own
// descriptor); a later slot's room is allocated on the first store, and a failure there is
// reported. So every way this data can fail is an exception, and anything larger than a pointer is
// allocated on the heap, where a failure is std::bad_alloc.
namespace vorn::internal {

class ThreadSlot {
public:
    // `destroy`, if given, runs at a thread's exit on the value the thread left in the slot (when it
    // is not null). Throws std::system_error when the process has no slot left to give.
    explicit ThreadSlot(void (*destroy)(void*) = nullptr);

    // The calling thread's value; null until it stores one.
    void* get() const noexcept { return pthread_getspecific(key_); }

    // Stores the calling thread's value; std::bad_alloc when the room for it cannot be allocated.
    // Once a thread has stored a value in a slot, later stores there cannot fail.
    void set(void* value) const;
    // The same, saying whether it succeeded instead of throwing.
    bool try_set(void* value) const noexcept { return pthread_setspecific(key_, value) == 0; }

    // Slots are made once per process and never given back, so that no thread can outlive its slot.
    ThreadSlot(const ThreadSlot&) = delete;
    ThreadSlot& operator=(const ThreadSlot&) = delete;

private:
    pthread_key_t key_;
};

}  // namespace vorn::internal
