#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

// A short list of trivially copyable values kept inside its owner up to N entries and on the heap
// beyond: an instruction's qubits and angles. A lowered program holds one instruction per gate, and
// two heap blocks per gate (a vector each) were most of what lowering cost; almost every gate has at
// most N of either.
namespace vorn::internal {

template <class T, std::size_t N>
class InlineList {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    InlineList() = default;
    InlineList(std::initializer_list<T> values) { assign(values.begin(), values.end()); }
    InlineList(const InlineList& other) { assign(other.begin(), other.end()); }
    InlineList(InlineList&& other) noexcept { take(other); }
    InlineList& operator=(const InlineList& other) {
        if (this != &other) assign(other.begin(), other.end());
        return *this;
    }
    InlineList& operator=(InlineList&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    InlineList& operator=(std::initializer_list<T> values) {
        assign(values.begin(), values.end());
        return *this;
    }
    ~InlineList() { release(); }

    template <class It>
    void assign(It first, It last) {
        resize(static_cast<std::size_t>(std::distance(first, last)));
        std::copy(first, last, data());
    }

    // New entries are value-initialised.
    void resize(std::size_t size) {
        const std::size_t kept = std::min<std::size_t>(size_, size);
        if (size > N) {
            T* grown = new T[size]();
            std::copy(begin(), begin() + kept, grown);
            release();
            heap_ = grown;
        } else if (size_ > N) {
            T* old = heap_;
            std::copy(old, old + kept, inline_);
            delete[] old;
        }
        if (size <= N) std::fill(inline_ + kept, inline_ + size, T{});
        size_ = static_cast<std::uint32_t>(size);
    }

    void push_back(T value) {
        resize(size_ + std::size_t{1});
        data()[size_ - 1] = value;
    }

    T* data() { return size_ > N ? heap_ : inline_; }
    const T* data() const { return size_ > N ? heap_ : inline_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](std::size_t i) { return data()[i]; }
    const T& operator[](std::size_t i) const { return data()[i]; }
    T* begin() { return data(); }
    T* end() { return data() + size_; }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size_; }

    std::vector<T> to_vector() const { return std::vector<T>(begin(), end()); }

    friend bool operator==(const InlineList& a, const InlineList& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const InlineList& a, const std::vector<T>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    void release() {
        if (size_ > N) delete[] heap_;
        size_ = 0;
    }

    void take(InlineList& other) {
        size_ = other.size_;
        if (size_ > N) {
            heap_ = other.heap_;
        } else {
            std::copy(other.inline_, other.inline_ + size_, inline_);
        }
        other.size_ = 0;
    }

    union {
        T inline_[N] = {};
        T* heap_;  // when more than N entries
    };
    std::uint32_t size_ = 0;
};

}  // namespace vorn::internal
