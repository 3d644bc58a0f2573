#include "shot_drawing.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/typing.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "shot_tally.h"
#include "signal_watch.h"
#include "vorn/statevector.h"

namespace py = pybind11;

namespace vorn::python {
namespace {

using Clock = std::chrono::steady_clock;

// A table holds at most 2^20 shots and 64 MiB: a register of up to 64 bits draws up to 2^20 shots
// at a time, one of 2^24 bits (the widest the builders make) four.
constexpr std::size_t max_table_rows = std::size_t{1} << 20;
constexpr std::size_t max_table_bytes = std::size_t{1} << 26;

// Draws `shots` shots of `width` bits in tables of growing size (`draw(count)`), handing each table
// to `take(table, count)` and looking for a signal between tables. The tables continue one
// sequence of the engine, so the shots are those of one sample_many call. Every table but the last
// holds a multiple of the simulation's batch (Simulation::shot_batch), so timing, which sizes the
// tables, never changes which shots are drawn. Runs without the interpreter lock.
template <typename Draw, typename Take>
void draw_shots(std::size_t shots, std::size_t width, std::size_t batch, Draw draw, Take take) {
    SignalWatch watch;
    batch = std::max<std::size_t>(1, batch);
    const std::size_t most = std::max(
        batch, std::clamp<std::size_t>(max_table_bytes / std::max<std::size_t>(1, width), 1, max_table_rows) /
                   batch * batch);
    // Batches run side by side: a table of fewer batches than threads would leave threads idle.
    const std::size_t least =
        batch == 1 ? 1 : std::min(most, batch * std::max<std::size_t>(1, num_threads()));
    std::size_t chunk = std::max(least, std::min<std::size_t>(64, most) / batch * batch);
    for (std::size_t done = 0; done < shots;) {
        const std::size_t count = std::min(chunk, shots - done);
        const Clock::time_point start = Clock::now();
        auto table = draw(count);
        take(table, count);
        done += count;
        watch();
        const auto took = Clock::now() - start;
        if (took < std::chrono::milliseconds(10) && 2 * chunk <= most) chunk *= 2;
        if (took > std::chrono::milliseconds(100) && chunk / 2 >= least && chunk / 2 % batch == 0) chunk /= 2;
    }
}

}  // namespace

std::size_t shot_count(const py::object& shots) {
    PyObject* object = shots.ptr();
    if (PyBool_Check(object) || !PyIndex_Check(object)) {
        throw py::type_error("shots must be an integer, not " +
                             std::string(py::str(py::type::handle_of(shots).attr("__name__"))));
    }
    const auto value = py::reinterpret_steal<py::int_>(PyNumber_Index(object));
    if (!value) throw py::error_already_set();
    if (value < py::int_(1))
        throw py::value_error("shots must be at least 1, got " + std::string(py::str(value)));
    const Py_ssize_t count = PyLong_AsSsize_t(value.ptr());
    if (count == -1 && PyErr_Occurred()) {
        PyErr_Clear();
        throw py::value_error("shots must be below 2**63, got " + std::string(py::str(value)));
    }
    return static_cast<std::size_t>(count);
}

py::typing::Dict<py::str, py::int_> count_shots(const Simulation& simulation, std::size_t shots,
                                                std::optional<std::uint32_t> seed) {
    ShotTally tally(simulation.n_clbits());
    {
        py::gil_scoped_release unlocked;
        CallEngine engine(seed);
        if (tally.packed()) {
            draw_shots(
                shots, simulation.n_clbits(), simulation.shot_batch(),
                [&](std::size_t count) { return simulation.sample_keys(engine.get(), count); },
                [&](std::vector<std::uint64_t>& keys, std::size_t) { tally.add_keys(keys); });
        } else {
            draw_shots(
                shots, simulation.n_clbits(), simulation.shot_batch(),
                [&](std::size_t count) { return simulation.sample_many(engine.get(), count); },
                [&](const std::vector<std::uint8_t>& rows, std::size_t count) {
                    tally.add_rows(rows.data(), count);
                });
        }
        engine.commit();
    }
    return tally.to_dict();
}

py::array_t<std::uint8_t> sample_table(const Simulation& simulation, std::size_t shots,
                                       std::optional<std::uint32_t> seed, bool packed) {
    const std::size_t width = simulation.n_clbits();
    const std::size_t row_bytes = packed ? (width + 7) / 8 : width;
    py::array_t<std::uint8_t> table({shots, row_bytes});
    std::uint8_t* out = table.mutable_data();
    {
        py::gil_scoped_release unlocked;
        CallEngine engine(seed);
        draw_shots(
            shots, width, simulation.shot_batch(),
            [&](std::size_t count) {
                return packed ? simulation.sample_packed(engine.get(), count)
                              : simulation.sample_many(engine.get(), count);
            },
            [&](const std::vector<std::uint8_t>& rows, std::size_t count) {
                if (count * row_bytes != 0) std::memcpy(out, rows.data(), count * row_bytes);
                out += count * row_bytes;
            });
        engine.commit();
    }
    return table;
}

}  // namespace vorn::python
