#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/typing.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vorn::python {

// Counts by a 64-bit key in one open-addressed table (linear probing, at most half full), so a
// million distinct registers cost no allocation per key.
class PackedCounts {
public:
    void add(std::uint64_t key) {
        if (2 * (size_ + 1) > keys_.size()) grow();
        std::size_t slot = home(key);
        while (used_[slot] && keys_[slot] != key) slot = (slot + 1) & mask_;
        if (!used_[slot]) {
            used_[slot] = 1;
            keys_[slot] = key;
            ++size_;
        }
        ++counts_[slot];
    }

    // (key, count) in ascending key order.
    std::vector<std::pair<std::uint64_t, std::size_t>> sorted() const {
        std::vector<std::pair<std::uint64_t, std::size_t>> entries;
        entries.reserve(size_);
        for (std::size_t slot = 0; slot < keys_.size(); ++slot) {
            if (used_[slot]) entries.emplace_back(keys_[slot], counts_[slot]);
        }
        std::sort(entries.begin(), entries.end());
        return entries;
    }

private:
    std::size_t home(std::uint64_t key) const {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_) & mask_;
    }

    void grow() {
        const std::size_t capacity = keys_.empty() ? 1024 : 2 * keys_.size();
        std::vector<std::uint64_t> keys = std::move(keys_);
        std::vector<std::size_t> counts = std::move(counts_);
        std::vector<std::uint8_t> used = std::move(used_);
        keys_.assign(capacity, 0);
        counts_.assign(capacity, 0);
        used_.assign(capacity, 0);
        mask_ = capacity - 1;
        shift_ = 64 - static_cast<unsigned>(std::countr_zero(capacity));
        for (std::size_t slot = 0; slot < keys.size(); ++slot) {
            if (!used[slot]) continue;
            std::size_t target = home(keys[slot]);
            while (used_[target]) target = (target + 1) & mask_;
            used_[target] = 1;
            keys_[target] = keys[slot];
            counts_[target] = counts[slot];
        }
    }

    std::vector<std::uint64_t> keys_;
    std::vector<std::size_t> counts_;
    std::vector<std::uint8_t> used_;
    std::size_t size_ = 0;
    std::size_t mask_ = 0;
    unsigned shift_ = 64;
};

// Counts shot rows (one 0/1 byte per classical bit) by register value. Registers of up to 20 bits
// count in a dense array indexed by their value; up to 64 bits in a hash map keyed by the packed
// value (classical bit b is bit b of the key); wider ones by the bits that are set, so that a
// register of millions of bits of which a few are measured costs what is measured, not its width
// once per outcome (only the returned texts are that wide).
class ShotTally {
public:
    explicit ShotTally(std::size_t width) : width_(width) {
        if (width_ <= dense_bits) dense_.assign(std::size_t{1} << width_, 0);
    }

    void add(const std::uint8_t* rows, std::size_t shots) {
        for (std::size_t k = 0; k < shots; ++k, rows += width_) {
            if (width_ > 64) {
                ++wide_[set_bits(rows)];
                continue;
            }
            std::uint64_t key = 0;
            for (std::size_t b = 0; b < width_; ++b) key |= std::uint64_t{rows[b]} << b;
            if (width_ <= dense_bits) {
                ++dense_[key];
            } else {
                packed_.add(key);
            }
        }
    }

    // A dict from register text (classical bit 0 rightmost) to count, in ascending order of the
    // register's value, which for texts of one width is also their alphabetical order.
    pybind11::typing::Dict<pybind11::str, pybind11::int_> to_dict() const {
        pybind11::typing::Dict<pybind11::str, pybind11::int_> counts;
        if (width_ > 64) {
            for (const auto& [ones, count] : wide_) insert_wide(counts, ones, count);
            return counts;
        }
        if (width_ <= dense_bits) {
            for (std::size_t key = 0; key < dense_.size(); ++key) {
                if (dense_[key] != 0) insert(counts, key, dense_[key]);
            }
            return counts;
        }
        for (const auto& [key, count] : packed_.sorted()) insert(counts, key, count);
        return counts;
    }

private:
    static constexpr std::size_t dense_bits = 20;

    // The set bits of a row, highest first: in this form the lexicographic order of two keys is
    // the order of their registers' values (the first difference is the highest bit set in one of
    // them only, a key that runs out first lacks the lower bits the other has).
    std::vector<std::size_t> set_bits(const std::uint8_t* row) const {
        std::vector<std::size_t> ones;
        for (std::size_t b = width_; b-- > 0;) {
            if (row[b] != 0) ones.push_back(b);
        }
        return ones;
    }

    void insert_wide(const pybind11::dict& counts, const std::vector<std::size_t>& ones,
                     std::size_t count) const {
        auto text = pybind11::reinterpret_steal<pybind11::object>(
            PyUnicode_New(static_cast<Py_ssize_t>(width_), 127));
        if (!text) throw pybind11::error_already_set();
        Py_UCS1* chars = PyUnicode_1BYTE_DATA(text.ptr());
        std::fill(chars, chars + width_, static_cast<Py_UCS1>('0'));
        for (const std::size_t b : ones) chars[width_ - 1 - b] = static_cast<Py_UCS1>('1');
        const auto value = pybind11::reinterpret_steal<pybind11::object>(PyLong_FromSize_t(count));
        if (!value || PyDict_SetItem(counts.ptr(), text.ptr(), value.ptr()) != 0)
            throw pybind11::error_already_set();
    }

    // The text of a packed register written straight into a new str: up to a million of these
    // are made for one call.
    void insert(const pybind11::dict& counts, std::uint64_t key, std::size_t count) const {
        auto text = pybind11::reinterpret_steal<pybind11::object>(
            PyUnicode_New(static_cast<Py_ssize_t>(width_), 127));
        if (!text) throw pybind11::error_already_set();
        Py_UCS1* chars = PyUnicode_1BYTE_DATA(text.ptr());
        for (std::size_t b = 0; b < width_; ++b)
            chars[width_ - 1 - b] = static_cast<Py_UCS1>('0' + ((key >> b) & 1u));
        const auto value = pybind11::reinterpret_steal<pybind11::object>(PyLong_FromSize_t(count));
        if (!value || PyDict_SetItem(counts.ptr(), text.ptr(), value.ptr()) != 0)
            throw pybind11::error_already_set();
    }

    std::size_t width_;
    std::vector<std::size_t> dense_;
    PackedCounts packed_;
    std::map<std::vector<std::size_t>, std::size_t> wide_;
};

}  // namespace vorn::python
