#include "simulation/engines.h"

#include <memory>

#include "statevector/thread_slot.h"

namespace vorn::internal {
namespace {

void destroy_engine(void* engine) { delete static_cast<std::mt19937*>(engine); }

// A thread's engine is 5 KB, allocated on the heap on the thread's first use (a failure is
// std::bad_alloc, which reaches Python as MemoryError) and freed when the thread ends.
std::mt19937& thread_engine(const ThreadSlot& slot) {
    if (void* engine = slot.get()) return *static_cast<std::mt19937*>(engine);
    auto engine = std::make_unique<std::mt19937>(std::random_device{}());
    slot.set(engine.get());
    return *engine.release();
}

}  // namespace

std::mt19937& default_measure_engine() {
    static const ThreadSlot slot(destroy_engine);
    return thread_engine(slot);
}

std::mt19937& default_sample_engine() {
    static const ThreadSlot slot(destroy_engine);
    return thread_engine(slot);
}

}  // namespace vorn::internal
