#pragma once

#include <pybind11/pybind11.h>
#include <pybind11/typing.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vorn::python {

// Counts shots by register value and hands them to Python as one dict from register text (classical
// bit 0 rightmost) to count, in ascending order of the register's value (for texts of one width also
// their alphabetical order).
//
// Registers of up to 64 bits arrive as packed keys (classical bit b is bit b of the key). Up to 16
// bits they count in a dense array small enough to stay in cache; wider keys are sorted a table at a
// time (radix passes of 11 bits) and merged into one sorted list of (key, count), so the memory is
// that of the distinct registers seen, and the dict is filled in order with no lookup misses beyond
// its own. Wider registers arrive as rows of 0/1 bytes and count by the bits that are set, so that a
// register of millions of bits of which a few are measured costs what is measured, not its width
// once per outcome (only the returned texts are that wide).
class ShotTally {
public:
    explicit ShotTally(std::size_t width) : width_(width) {
        if (width_ <= dense_bits) dense_.assign(std::size_t{1} << width_, 0);
    }

    bool packed() const { return width_ <= 64; }

    // Takes a table of packed keys; the keys are reordered.
    void add_keys(std::vector<std::uint64_t>& keys) {
        if (width_ <= dense_bits) {
            for (const std::uint64_t key : keys) ++dense_[key];
            return;
        }
        sort_keys(keys);
        std::vector<std::pair<std::uint64_t, std::size_t>> merged;
        merged.reserve(entries_.size() + keys.size());
        auto old = entries_.begin();
        for (std::size_t k = 0; k < keys.size();) {
            const std::uint64_t key = keys[k];
            std::size_t count = 0;
            for (; k < keys.size() && keys[k] == key; ++k) ++count;
            for (; old != entries_.end() && old->first < key; ++old) merged.push_back(*old);
            if (old != entries_.end() && old->first == key) count += (old++)->second;
            merged.emplace_back(key, count);
        }
        merged.insert(merged.end(), old, entries_.end());
        entries_ = std::move(merged);
    }

    // Takes rows of width() bytes each, for registers wider than 64 bits.
    void add_rows(const std::uint8_t* rows, std::size_t shots) {
        for (std::size_t k = 0; k < shots; ++k, rows += width_) ++wide_[set_bits(rows)];
    }

    pybind11::typing::Dict<pybind11::str, pybind11::int_> to_dict() const {
        if (!packed()) {
            const pybind11::dict counts = presized(wide_.size());
            for (const auto& [ones, count] : wide_) insert_wide(counts, ones, count);
            return counts;
        }
        if (width_ <= dense_bits) {
            std::size_t distinct = 0;
            for (const std::size_t count : dense_) distinct += count != 0;
            const pybind11::dict counts = presized(distinct);
            for (std::size_t key = 0; key < dense_.size(); ++key) {
                if (dense_[key] != 0) insert(counts, key, dense_[key]);
            }
            return counts;
        }
        const pybind11::dict counts = presized(entries_.size());
        for (const auto& [key, count] : entries_) insert(counts, key, count);
        return counts;
    }

private:
    static constexpr std::size_t dense_bits = 16;
    static constexpr unsigned digit_bits = 11;

    // Least significant digit first, each pass stable, only as many passes as the width needs.
    void sort_keys(std::vector<std::uint64_t>& keys) {
        scratch_.resize(keys.size());
        constexpr std::size_t digits = std::size_t{1} << digit_bits;
        for (unsigned shift = 0; shift < width_; shift += digit_bits) {
            std::array<std::size_t, digits + 1> start{};
            for (const std::uint64_t key : keys) ++start[((key >> shift) & (digits - 1)) + 1];
            for (std::size_t d = 0; d < digits; ++d) start[d + 1] += start[d];
            for (const std::uint64_t key : keys) scratch_[start[(key >> shift) & (digits - 1)]++] = key;
            keys.swap(scratch_);
        }
    }

    // A dict sized for its entries up front, so filling it never rebuilds its table.
    static pybind11::dict presized(std::size_t entries) {
        auto counts = pybind11::reinterpret_steal<pybind11::dict>(
            _PyDict_NewPresized(static_cast<Py_ssize_t>(entries)));
        if (!counts) throw pybind11::error_already_set();
        return counts;
    }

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
        set(counts, text, count);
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
        set(counts, text, count);
    }

    static void set(const pybind11::dict& counts, const pybind11::object& text, std::size_t count) {
        const auto value = pybind11::reinterpret_steal<pybind11::object>(PyLong_FromSize_t(count));
        if (!value || PyDict_SetItem(counts.ptr(), text.ptr(), value.ptr()) != 0)
            throw pybind11::error_already_set();
    }

    std::size_t width_;
    std::vector<std::size_t> dense_;
    std::vector<std::pair<std::uint64_t, std::size_t>> entries_;
    std::vector<std::uint64_t> scratch_;
    std::map<std::vector<std::size_t>, std::size_t> wide_;
};

}  // namespace vorn::python
