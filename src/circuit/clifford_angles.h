#pragma once

#include <optional>

#include "circuit/gate_catalog.h"
#include "vorn/circuit.h"

// Rotations whose angles are multiples of pi/2 are Clifford gates in disguise: files written for
// hardware spell h as rz(pi/2) sx rz(pi/2) and s as rz(pi/2), so a Clifford circuit from another
// tool is rarely Clifford by kind. This finds the tableau steps of such a gate, so that the tableau
// can run it. The steps equal the gate up to a global phase only; a tableau keeps no global phase,
// and no shot or expectation value can see one. A controlled gate's phase is not global, so a
// controlled rotation is taken only where its controlled part is a Pauli times 1, i, -1 or -i
// (crz(pi), cp(pi), but not crz(pi/2) or cp(pi/2)).
//
// Kinds that are Clifford at every angle keep their own action; the public Clifford test goes by
// kind alone and never asks this.
namespace vorn::internal {

// How far (absolute, in radians) an angle may be from a multiple of pi/2 (the double nearest pi/2
// times an integer) and still count as that multiple. A gate that far off differs from the
// Clifford gate by about that much in every amplitude, well below what shots can tell.
inline constexpr double clifford_angle_tolerance = 1e-12;

// The tableau steps of a gate of this kind at these angles (as many as the kind reads): the kind's
// own steps for a Clifford kind; for a kind with angles, the steps of the Clifford gate it equals up
// to a global phase when every angle is within clifford_angle_tolerance of a multiple of pi/2 and
// the gate at those multiples is Clifford. Empty otherwise (NaN and infinite angles included).
std::optional<TableauAction> clifford_at_angles(GateKind kind, const double* angles);

}  // namespace vorn::internal
