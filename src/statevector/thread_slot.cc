/*
 * Wraps a POSIX thread-specific key so that a failure to create the key or store a value becomes a
 * C++ exception.
 */
#include "statevector/thread_slot.h"

#include <new>
#include <system_error>

namespace vorn::internal {

ThreadSlot::ThreadSlot(void (*destroy)(void*)) {
    const int error = pthread_key_create(&key_, destroy);
    if (error != 0)
        throw std::system_error(error, std::generic_category(), "vorn: cannot make a thread slot");
}

void ThreadSlot::set(void* value) const {
    // Any nonzero result from pthread_setspecific is reported as std::bad_alloc.
    if (!try_set(value)) throw std::bad_alloc();
}

}  // namespace vorn::internal
