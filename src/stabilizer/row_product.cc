#include "stabilizer/row_product.h"

#include <atomic>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vorn::internal {
namespace {

struct RowLoop {
    std::size_t lanes;
    RowProduct product;
    RowChain chain;
};

// The sum kept as a count mod 4 per bit position (low bits c1, high bits c2).
inline unsigned word_count(std::uint64_t c1, std::uint64_t c2) {
    return static_cast<unsigned>(std::popcount(c1) + 2 * std::popcount(c2));
}

// The product on the words of span s, one word at a time: the g of each qubit is 0, 1 or -1, and
// -1 is counted as +3 (the same mod 4). The anticommuting qubits are those where x_i z_h and z_i x_h
// differ; among them g is -1 exactly where x_i z_h differs from the parity of the product's bits.
unsigned word_product(std::uint64_t* h, const std::uint64_t* i, WordSpan s) {
    unsigned count = 0;
    for (std::size_t w = s.lo; w < s.hi; ++w) {
        const std::uint64_t x1 = i[x_at(w)], z1 = i[z_at(w)], x2 = h[x_at(w)], z2 = h[z_at(w)];
        const std::uint64_t x1z2 = x1 & z2;
        const std::uint64_t anticommute = x1z2 ^ (z1 & x2);
        const std::uint64_t x = x1 ^ x2, z = z1 ^ z2;
        const std::uint64_t negative = anticommute & (x ^ z ^ x1z2);
        count += static_cast<unsigned>(std::popcount(anticommute) + 2 * std::popcount(negative));
        h[x_at(w)] = x;
        h[z_at(w)] = z;
    }
    return count;
}

unsigned portable_product(std::uint64_t* h, const std::uint64_t* i, WordSpan s) {
    return word_product(h, i, s) & 3u;
}

unsigned portable_chain(std::uint64_t* h, WordSpan& span, const ChainRows& rows) {
    unsigned sum = 0;
    for (std::size_t m = rows.from / 64; m * 64 < rows.to; ++m) {
        std::uint64_t b = rows.marks[m];
        if (m * 64 < rows.from) b &= ~std::uint64_t{0} << (rows.from % 64);
        for (; b != 0; b &= b - 1) {
            const std::size_t i = m * 64 + static_cast<std::size_t>(std::countr_zero(b));
            if (i >= rows.to) break;
            const std::size_t r = rows.offset + i;
            sum += word_product(h, rows.rows + r * rows.stride, rows.spans[r]) + 2u * rows.signs[r];
            widen(span, rows.spans[r]);
        }
    }
    return sum & 3u;
}

const RowLoop portable{1, portable_product, portable_chain};

}  // namespace

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)

// Each copy of the loop is compiled for its own instruction set; which one runs is decided from
// the processor at run time, so the library still runs anywhere x86-64 does.
namespace {

#pragma GCC push_options
#pragma GCC target("avx2")
#define ROW_NAMESPACE avx2_rows
#define ROW_LANES 4
#include "stabilizer/row_product.inc"
#undef ROW_NAMESPACE
#undef ROW_LANES
#pragma GCC pop_options

#pragma GCC push_options
#pragma GCC target("avx512f,avx512vpopcntdq")
#define ROW_NAMESPACE avx512_rows
#define ROW_LANES 8
#define ROW_VECTOR_POPCOUNT
#include "stabilizer/row_product.inc"
#undef ROW_NAMESPACE
#undef ROW_LANES
#undef ROW_VECTOR_POPCOUNT
#pragma GCC pop_options

// The loops this processor can run, widest first.
std::vector<const RowLoop*> detect() {
    __builtin_cpu_init();
    std::vector<const RowLoop*> usable;
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vpopcntdq")) {
        usable.push_back(&avx512_rows::loop);
    }
    if (__builtin_cpu_supports("avx2")) usable.push_back(&avx2_rows::loop);
    usable.push_back(&portable);
    return usable;
}

}  // namespace

#else

namespace {

std::vector<const RowLoop*> detect() { return {&portable}; }

}  // namespace

#endif

namespace {

const RowLoop* widest_within(std::size_t lanes) {
    static const std::vector<const RowLoop*> usable = detect();
    for (const RowLoop* loop : usable) {
        if (loop->lanes <= lanes) return loop;
    }
    return &portable;
}

std::atomic<const RowLoop*> chosen{nullptr};

const RowLoop& current() {
    const RowLoop* loop = chosen.load(std::memory_order_relaxed);
    if (loop == nullptr) {
        loop = widest_within(~std::size_t{0});
        chosen.store(loop, std::memory_order_relaxed);
    }
    return *loop;
}

}  // namespace

RowProduct row_product_loop() { return current().product; }

RowChain row_chain_loop() { return current().chain; }

namespace {

constexpr std::size_t huge_page = std::size_t{1} << 21;
// From here on a tableau's memory is mapped on huge pages where the system grants them.
constexpr std::size_t huge_from = 2 * huge_page;

std::align_val_t alignment_for(std::size_t bytes) {
    return std::align_val_t{bytes >= huge_from ? huge_page : 128};
}

}  // namespace

void* allocate_rows(std::size_t bytes) {
    void* p = ::operator new(bytes, alignment_for(bytes));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Advice only: a refusal leaves ordinary pages.
    if (bytes >= huge_from) madvise(p, bytes / huge_page * huge_page, MADV_HUGEPAGE);
#endif
    return p;
}

void free_rows(void* p, std::size_t bytes) { ::operator delete(p, alignment_for(bytes)); }

std::size_t row_product_lanes() { return current().lanes; }

void limit_row_product(std::size_t lanes) { chosen.store(widest_within(lanes), std::memory_order_relaxed); }

}  // namespace vorn::internal
