#include <functional>
#include <utility>

#include "statevector/thread_slot.h"
#include "vorn/statevector.h"

namespace vorn::internal {
namespace {

// The check installed on the calling thread (a const std::function<void()>*), or null.
const ThreadSlot& installed_check() {
    static const ThreadSlot slot;
    return slot;
}

}  // namespace

// Storing the check is the only step that can fail (a thread's first store in its slot), and it
// comes before anything else, so a failed constructor leaves the previous check installed.
InterruptCheck::InterruptCheck(std::function<void()> check)
    : check_(std::move(check)),
      previous_(static_cast<const std::function<void()>*>(installed_check().get())) {
    installed_check().set(&check_);
}

InterruptCheck::~InterruptCheck() {
    installed_check().try_set(const_cast<std::function<void()>*>(previous_));
}

void poll_interrupt() {
    if (const void* check = installed_check().get()) (*static_cast<const std::function<void()>*>(check))();
}

}  // namespace vorn::internal
