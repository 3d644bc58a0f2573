#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "circuit/gate_matrices.h"
#include "vorn/circuit.h"

// One row per gate kind holding everything any part of the library asks of the kind: its names in
// both OpenQASM dialects (and, for the standard one, the definition a file needs), its qubits and
// angles, its matrix, the Clifford action the stabilizer tableau applies, how the diagram draws it
// and what the Python builder shows. Every reader of that data reads the row, so that a new gate
// kind is a row here, its builder in vorn/circuit.h, and a test: the simulators, the tableau, both
// dialects' writers and readers, the diagram and the Python builders follow from the row.
namespace vorn::internal {

struct GateInfo;

// Writes the 2^k x 2^k matrix of a k-qubit kind for the given angles, row-major; bit m of a row or
// column number stands for the m-th qubit of the record (the first listed qubit is the least
// significant bit).
using MatrixFunction = void (*)(const GateInfo& row, const double* params, Amplitude* out);
// The 2x2 matrix of a single-qubit kind, or of the target part of a controlled one.
using TargetFunction = Matrix2 (*)(const double* params);

// The usual matrix: the row's target matrix under its controls.
void target_under_controls(const GateInfo& row, const double* params, Amplitude* out);

// What a record of the kind is. Only gates are data-driven; each other record type is handled by
// name wherever records are walked, and a switch over this type names every such place.
enum class RecordType : std::uint8_t {
    gate,
    measure,
    barrier,
    block,
    probe,
    reset,
    conditioned,
    noise,
    readout_error,
};

// The elementary operations every stabilizer tableau offers, and one of them on record positions
// (a and b index the record's qubit list, not circuit qubits).
enum class TableauOp : std::uint8_t { h, s, sdg, x, y, z, cx, cy, cz, swap };
struct TableauStep {
    TableauOp op;
    std::uint8_t a = 0;
    std::uint8_t b = 0;
};

// A Clifford kind's action as a product of tableau steps, applied in order (a tableau keeps no
// global phase, so the product needs to equal the gate only up to one).
struct TableauAction {
    std::array<TableauStep, 8> steps{};
    std::size_t size = 0;
    constexpr const TableauStep* begin() const { return steps.data(); }
    constexpr const TableauStep* end() const { return steps.data() + size; }
};

constexpr TableauAction tableau(std::initializer_list<TableauStep> steps) {
    TableauAction action;
    for (const TableauStep& step : steps) action.steps[action.size++] = step;
    return action;
}

// How the diagram draws the qubits after the control dots: one box with the label (across all of
// them when there are several and no controls), a dot on each, or a swap cross on each.
enum class Glyph : std::uint8_t { box, dot, cross };

// Where a standard-dialect name comes from: the language itself (U, CX), the original qelib1.inc,
// or the later gates that tools write as if qelib1.inc held them.
enum class StandardOrigin : std::uint8_t { built_in, qelib1, later };

// Definition bodies too long to write out are made by a rule; one statement per entry, on q0, q1...
using DefinitionRule = std::vector<std::string> (*)();

// A gate's text in the standard dialect. A later gate comes with the definition the writer puts in
// the file before its first use: parameter names and a body of qelib1.inc gates whose product is
// the matrix exactly, global phase included.
struct StandardText {
    const char* name = nullptr;  // null for the records that are not gates
    StandardOrigin origin = StandardOrigin::qelib1;
    const char* params = "";          // "theta,phi": the definition's parameter names
    const char* body = nullptr;       // "cx q0,q1; rz(theta) q1; cx q0,q1"
    DefinitionRule rule = nullptr;    // instead of `body`
};

// The Python builder: its docstring and its argument names, qubits first, then angles.
struct PythonBuilder {
    const char* doc = nullptr;
    std::array<const char*, 8> args{};
};

// How an angle enters a kind's matrix, which is all the gradients need to know of it: every entry
// is a constant plus multiples of e^{i a/2} and e^{-i a/2} (half: rotations, whose generator is
// half a Pauli), or a constant plus a multiple of e^{i a} (whole: phases, whose generator is a
// projector). The derivative of the matrix then follows from the matrix at two shifted angles
// (angle_derivative), and the parameter-shift rule from the generator's eigenvalues: two of them
// (+-1/2, or 0 and 1) take the two-term rule; a controlled rotation's generator has three (0 on
// the control's 0 half, +-1/2 on the other) and takes the four-term rule.
enum class AngleFrequency : std::uint8_t { half, whole };
enum class ShiftRule : std::uint8_t { two_term, four_term };

struct GateInfo {
    GateKind kind;
    RecordType type = RecordType::gate;
    const char* name;              // the kind's lower-case name, as error texts and Python print it
    const char* qasm_name;         // the library's own OpenQASM spelling
    StandardText standard = {};    // the standard dialect's
    std::size_t n_qubits = 0;      // qubit entries read; entries beyond are ignored (0: any list)
    std::size_t n_angles = 0;      // angles read; entries beyond are ignored
    MatrixFunction matrix = target_under_controls;  // null exactly for the records that are not gates
    TargetFunction target = nullptr;  // single-qubit kinds, and the target part of controlled ones
    bool diagonal = false;         // the matrix is diagonal for every angle
    bool clifford = false;         // Clifford for every angle: the stabilizer tableau evolves it
    TableauAction tableau = {};    // how, when `clifford`
    std::size_t n_controls = 0;    // leading qubits that control the rest (drawn as dots)
    Glyph glyph = Glyph::box;
    const char* label = "";        // the diagram's box text before any angles ("Rzz" gives "Rzz(π/2)")
    PythonBuilder builder = {};
    std::array<AngleFrequency, 4> frequencies = {};  // per angle
    // Its own inverse at every angle (Hermitian as well as unitary): undone by applying it again.
    bool self_inverse = false;
};

// The parameter-shift rule of one angle of a kind with angles.
ShiftRule shift_rule(const GateInfo& row, std::size_t angle);

// The derivative of the row's matrix by angle `which` at `params`, exact up to rounding:
// (U(a + pi) - U(a - pi)) / 4 for a half angle, (U(a + pi/2) - U(a - pi/2)) / 2 for a whole one.
void angle_derivative(const GateInfo& row, const double* params, std::size_t which, Amplitude* out);

// Kinds 0 .. kind_count - 1 have a row; a larger value (only a cast can make one) is unknown.
extern const std::uint32_t kind_count;
// The widest kind, c4x.
inline constexpr std::size_t max_gate_qubits = 5;

// The row of a kind, or null for an unknown value.
const GateInfo* gate_info(GateKind kind);

// A kind that changes the state: a gate, with a matrix.
bool is_unitary(GateKind kind);

// The dense matrix of a unitary record (the row's matrix with the record's angles).
std::vector<Amplitude> catalog_matrix(const Gate& gate);

// The 2x2 matrix of a single-qubit kind, or of the target part of a controlled one; the identity
// for any other kind.
Matrix2 single_qubit_matrix(GateKind kind, const double* params);

// The statements of a standard-dialect definition, without their ";"; empty when the kind needs
// none.
std::vector<std::string> definition_body(const GateInfo& row);

}  // namespace vorn::internal
