#include "statevector/product_start.h"

#include <algorithm>
#include <complex>
#include <cstddef>
#include <vector>

#include "statevector/program.h"

namespace vorn::internal {
namespace {

// The product of the factors on qubits [from, to), as a table over those qubits: entry x is the
// product, in the factors' order, of each factor's amplitude for the bits x gives its qubits, or 0
// when x sets a qubit that no factor holds.
std::vector<Amplitude> product_table(const std::vector<ProductFactor>& factors, std::size_t from,
                                     std::size_t to) {
    const std::size_t size = std::size_t{1} << (to - from);
    std::size_t held = 0;
    for (const ProductFactor& factor : factors) {
        if (factor.qubits[0] < from || factor.qubits[0] >= to) continue;
        for (std::size_t q : factor.qubits) held |= std::size_t{1} << (q - from);
    }
    std::vector<Amplitude> table(size, {0.0, 0.0});
    for (std::size_t x = 0; x < size; ++x) {
        if ((x & ~held) != 0) continue;
        Amplitude product{1.0, 0.0};
        for (const ProductFactor& factor : factors) {
            if (factor.qubits[0] < from || factor.qubits[0] >= to) continue;
            std::size_t l = 0;
            for (std::size_t m = 0; m < factor.qubits.size(); ++m)
                l |= ((x >> (factor.qubits[m] - from)) & 1) << m;
            const Amplitude a = factor.amplitudes[l];
            product = {product.real() * a.real() - product.imag() * a.imag(),
                       product.real() * a.imag() + product.imag() * a.real()};
        }
        table[x] = product;
    }
    return table;
}

}  // namespace

void write_product_state(State& state, const std::vector<ProductFactor>& factors, std::size_t split,
                         LoopPolicy loops) {
    write_product_slice(state, factors, split, state_qubit_count(state), 0, loops);
}

void write_product_slice(State& slice, const std::vector<ProductFactor>& factors, std::size_t split,
                         std::size_t n, std::size_t first_index, LoopPolicy loops) {
    const std::vector<Amplitude> low = product_table(factors, 0, split);
    const std::vector<Amplitude> high = product_table(factors, split, n);
    // The tables are formed in double; a single-precision state takes each product rounded once.
    by_precision(slice, [&]<class T>() {
        const double* lo = reinterpret_cast<const double*>(low.data());
        // i walks the indices of the whole state; the slice holds those from first_index on.
        std::vector<std::complex<T>>& amplitudes = amplitudes_of<T>(slice);
        T* const amp = reinterpret_cast<T*>(amplitudes.data());
        const std::size_t mask = low.size() - 1;
        loops.run(amplitudes.size(), [&](std::size_t begin, std::size_t end) {
            begin += first_index;
            end += first_index;
            for (std::size_t i = begin; i < end;) {
                const std::size_t h = i >> split;
                const std::size_t stop = std::min(end, (h + 1) << split);
                const double hr = high[h].real(), hi = high[h].imag();
                for (; i < stop; ++i) {
                    const double lr = lo[2 * (i & mask)], li = lo[2 * (i & mask) + 1];
                    amp[2 * (i - first_index)] = static_cast<T>(hr * lr - hi * li);
                    amp[2 * (i - first_index) + 1] = static_cast<T>(hr * li + hi * lr);
                }
            }
        });
    });
}

}  // namespace vorn::internal
