#pragma once

#include <memory>
#include <span>

#include "program/program.h"
#include "vorn/simulation.h"

// The methods as rows of one table, which the chooser, simulate, the refusal messages, the back
// ends' names and the language binding's texts all read. A row's back end is a factory that takes
// the lowered program; whether the method can simulate a program, and whether Auto picks it, are
// questions about the program's traits. A new method is a row here and a back end of its own.
namespace vorn::internal {

struct MethodRow {
    Method method;
    const char* text;             // as the language binding spells it
    const char* simulation_name;  // Simulation::name() of the back end the method names
    bool in_every_call;           // taken by every call with a method, not only by simulate and counts
    // Whether it keeps a final state (for expval) of a circuit that resets, conditions or holds
    // noise: the density matrix averages it over the outcomes; the others simulate such a circuit
    // shot by shot.
    bool final_state_when_dynamic;
    // Whether every call of the method refuses a NaN or infinite gate angle (see
    // RunOptions::finite_angles); the others refuse one only when the caller asks.
    bool finite_angles_only;
    // Whether Auto picks this method for a program of these traits: exactly one row says yes.
    bool (*picked_by_auto)(const Traits& traits);
    // Why the method cannot simulate a program of these traits, or null when it can.
    const char* (*refusal)(const Traits& traits);
    // The simulation of an accepted program (null for Auto, which stands for the row it picks).
    std::unique_ptr<Simulation> (*make)(Program&& program, const RunOptions& options);
    // Whether method_names (and so the binding's refusal of an unknown method text) lists it. A
    // method added after that list was settled (frames) is accepted by its text without being
    // listed, so that the list and the refusal stay as callers have matched them.
    bool listed = true;
};

// Every row, Auto first, in the order of the methods' values.
std::span<const MethodRow> method_rows();
// The row of a method, or null for a value outside the table.
const MethodRow* method_row(Method method);
// The row Auto picks for a program of these traits.
const MethodRow& auto_row(const Traits& traits);
// The name of the back end a method names (for the back ends' Simulation::name()).
const char* simulation_name(Method method);

}  // namespace vorn::internal
