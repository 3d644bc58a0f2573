#pragma once

#include <vector>

#include "vorn/noise.h"

// How a noise record holds its channel: params = [form, n_qubits, the form's parameters...]; for a
// Kraus channel the parameters are the matrix count and then every entry as (real, imaginary),
// matrix after matrix, row-major. The record needs no field of its own, so copying, pickling and
// comparing records treat it like any other.
namespace vorn::internal {

std::vector<double> channel_params(const Channel& channel);

}  // namespace vorn::internal
