#include "simulation/engines.h"

namespace vorn::internal {

std::mt19937& default_measure_engine() {
    thread_local std::mt19937 engine{std::random_device{}()};
    return engine;
}

std::mt19937& default_sample_engine() {
    thread_local std::mt19937 engine{std::random_device{}()};
    return engine;
}

}  // namespace vorn::internal
