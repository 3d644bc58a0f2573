#include <functional>
#include <utility>

#include "vorn/statevector.h"

namespace vorn::internal {
namespace {

thread_local const std::function<void()>* installed_check = nullptr;

}  // namespace

InterruptCheck::InterruptCheck(std::function<void()> check)
    : check_(std::move(check)), previous_(installed_check) {
    installed_check = &check_;
}

InterruptCheck::~InterruptCheck() { installed_check = previous_; }

void poll_interrupt() {
    if (installed_check != nullptr) (*installed_check)();
}

}  // namespace vorn::internal
