/*
 * Holds one row of facts per record kind, stored in kind-number order, and the functions that read
 * those rows. A row gives a kind's names in both dialects and its qubit and angle counts. For a
 * gate it also gives the matrix builder, the Clifford tableau steps, the drawing label or glyph,
 * and the text for the Python builder. Most gates name only a 2x2 target, which
 * target_under_controls places under n_controls controls; swap, cswap, rxx, rzz, rccx and rc3x
 * write their full matrices directly. catalog_sound checks the rows at compile time, so gate_info
 * can index the array by kind and the other readers can trust each row's fields. The remaining
 * functions build full matrices, angle derivatives and the statements of a standard definition
 * from those rows.
 */
#include "circuit/gate_catalog.h"

#include <cstring>
#include <iterator>

#include "circuit/standard_definitions.h"

namespace vorn::internal {
namespace {

// The matrices that are not one target matrix under controls.

void swap_matrix(const GateInfo&, const double*, Amplitude* out) { exchange(out, 4, 1, 2); }

// The control set, a and b differing.
void cswap_matrix(const GateInfo&, const double*, Amplitude* out) { exchange(out, 8, 3, 5); }

// Writes cos(theta/2) on the diagonal and -i sin(theta/2) on the anti-diagonal, where index 3 - i
// pairs 00 with 11 and 01 with 10. identity first zeroes the eight entries the loop does not
// write.
void rxx_matrix(const GateInfo&, const double* p, Amplitude* out) {
    double c, s;
    half_angle(p[0], &c, &s);
    identity(out, 4);
    for (std::size_t i = 0; i < 4; ++i) {
        out[i * 4 + i] = c;
        out[i * 4 + (3 - i)] = {0.0, -s};
    }
}

// A diagonal, row-major 4x4 where out[0], out[5], out[10] and out[15] are the states 00, 01, 10
// and 11. The equal-parity states 00 and 11 take e^{-i theta/2}, and 01 and 10 take e^{+i
// theta/2}.
void rzz_matrix(const GateInfo&, const double* p, Amplitude* out) {
    double c, s;
    half_angle(p[0], &c, &s);
    identity(out, 4);
    out[0] = {c, -s};
    out[5] = {c, s};
    out[10] = {c, s};
    out[15] = {c, -s};
}

// Toffoli up to relative phases: the target flips where both controls are set, with phases -i
// and i, and the state with the first control and the target set takes the sign -1.
void rccx_matrix(const GateInfo&, const double*, Amplitude* out) {
    // Entries are row-major, out[row * 8 + col]. Clearing the diagonal at states 3 and 7 before
    // writing the off-diagonal pair turns those two states into a swapped pair.
    identity(out, 8);
    out[3 * 8 + 3] = 0.0;
    out[7 * 8 + 7] = 0.0;
    out[3 * 8 + 7] = {0.0, -1.0};
    out[7 * 8 + 3] = {0.0, 1.0};
    out[5 * 8 + 5] = -1.0;
}

// Row-major 16x16 built on the identity: state 3 gains the phase i and state 11 gains -i. States 7
// and 15 are exchanged, with entry 1 at (7, 15) and -1 at (15, 7).
void rc3x_matrix(const GateInfo&, const double*, Amplitude* out) {
    identity(out, 16);
    out[3 * 16 + 3] = {0.0, 1.0};
    out[7 * 16 + 7] = 0.0;
    out[15 * 16 + 15] = 0.0;
    out[7 * 16 + 15] = 1.0;
    out[15 * 16 + 7] = -1.0;
    out[11 * 16 + 11] = {0.0, -1.0};
}

using K = GateKind;
using T = TableauOp;
using O = StandardOrigin;
using R = RecordType;
using F = AngleFrequency;

// A record that is not a gate: no matrix, no standard text, no Python builder of its own.
constexpr GateInfo record(GateKind kind, RecordType type, const char* name, const char* qasm_name,
                          std::size_t n_qubits, std::size_t n_angles, const char* label) {
    // matrix is set to null explicitly because catalog_sound requires that a row has a matrix
    // exactly when it is a gate. The members not named here keep their defaults.
    GateInfo row{.kind = kind, .type = type, .name = name, .qasm_name = qasm_name};
    row.n_qubits = n_qubits;
    row.n_angles = n_angles;
    row.matrix = nullptr;
    row.label = label;
    return row;
}

// Indexed by kind number; catalog_sound below keeps it complete, in order and consistent.
constexpr GateInfo catalog[] = {
    {.kind = K::h, .name = "h", .qasm_name = "h", .standard = {"h"}, .n_qubits = 1, .target = h_matrix,
     .clifford = true, .tableau = tableau({{T::h}}), .label = "H",
     .builder = {"Apply a Hadamard gate.", {"qubit"}}, .self_inverse = true},
    {.kind = K::x, .name = "x", .qasm_name = "x", .standard = {"x"}, .n_qubits = 1, .target = x_matrix,
     .clifford = true, .tableau = tableau({{T::x}}), .label = "X",
     .builder = {"Apply a Pauli-X gate.", {"qubit"}}, .self_inverse = true},
    {.kind = K::y, .name = "y", .qasm_name = "y", .standard = {"y"}, .n_qubits = 1, .target = y_matrix,
     .clifford = true, .tableau = tableau({{T::y}}), .label = "Y",
     .builder = {"Apply a Pauli-Y gate.", {"qubit"}}, .self_inverse = true},
    {.kind = K::z, .name = "z", .qasm_name = "z", .standard = {"z"}, .n_qubits = 1, .target = z_matrix,
     .diagonal = true, .clifford = true, .tableau = tableau({{T::z}}), .label = "Z",
     .builder = {"Apply a Pauli-Z gate.", {"qubit"}}, .self_inverse = true},
    {.kind = K::s, .name = "s", .qasm_name = "s", .standard = {"s"}, .n_qubits = 1, .target = s_matrix,
     .diagonal = true, .clifford = true, .tableau = tableau({{T::s}}), .label = "S",
     .builder = {"Apply an S (phase) gate.", {"qubit"}}},
    {.kind = K::sdg, .name = "sdg", .qasm_name = "sdg", .standard = {"sdg"}, .n_qubits = 1, .target = sdg_matrix,
     .diagonal = true, .clifford = true, .tableau = tableau({{T::sdg}}), .label = "S\u2020",
     .builder = {"Apply an S-dagger gate.", {"qubit"}}},
    {.kind = K::t, .name = "t", .qasm_name = "t", .standard = {"t"}, .n_qubits = 1, .target = t_matrix,
     .diagonal = true, .label = "T", .builder = {"Apply a T gate.", {"qubit"}}},
    {.kind = K::tdg, .name = "tdg", .qasm_name = "tdg", .standard = {"tdg"}, .n_qubits = 1, .target = tdg_matrix,
     .diagonal = true, .label = "T\u2020", .builder = {"Apply a T-dagger gate.", {"qubit"}}},
    {.kind = K::rx, .name = "rx", .qasm_name = "rx", .standard = {"rx"}, .n_qubits = 1, .n_angles = 1,
     .target = rx_matrix, .label = "Rx", .builder = {"Rotate about the x-axis.", {"qubit", "theta"}}},
    {.kind = K::ry, .name = "ry", .qasm_name = "ry", .standard = {"ry"}, .n_qubits = 1, .n_angles = 1,
     .target = ry_matrix, .label = "Ry", .builder = {"Rotate about the y-axis.", {"qubit", "theta"}}},
    {.kind = K::rz, .name = "rz", .qasm_name = "rz", .standard = {"rz"}, .n_qubits = 1, .n_angles = 1,
     .target = rz_matrix, .diagonal = true, .label = "Rz",
     .builder = {"Rotate about the z-axis.", {"qubit", "theta"}}},
    // Written as the built-in U (and cu below as cu3) that every reader knows.
    {.kind = K::u, .name = "u", .qasm_name = "U", .standard = {"U", O::built_in}, .n_qubits = 1, .n_angles = 3,
     .target = u_matrix, .label = "U",
     .builder = {"Apply the general single-qubit gate U(theta, phi, lambda).", {"qubit", "theta", "phi", "lam"}},
     .frequencies = {F::half, F::whole, F::whole}},
    {.kind = K::ch, .name = "ch", .qasm_name = "ch", .standard = {"ch"}, .n_qubits = 2, .target = h_matrix,
     .n_controls = 1, .label = "H", .builder = {"Apply a controlled-Hadamard gate.", {"control", "target"}}, .self_inverse = true},
    {.kind = K::cx, .name = "cx", .qasm_name = "cx", .standard = {"cx"}, .n_qubits = 2, .target = x_matrix,
     .clifford = true, .tableau = tableau({{T::cx, 0, 1}}), .n_controls = 1, .label = "X",
     .builder = {"Apply a controlled-NOT gate.", {"control", "target"}}, .self_inverse = true},
    {.kind = K::cy, .name = "cy", .qasm_name = "cy", .standard = {"cy"}, .n_qubits = 2, .target = y_matrix,
     .clifford = true, .tableau = tableau({{T::cy, 0, 1}}), .n_controls = 1, .label = "Y",
     .builder = {"Apply a controlled-Y gate.", {"control", "target"}}, .self_inverse = true},
    {.kind = K::cz, .name = "cz", .qasm_name = "cz", .standard = {"cz"}, .n_qubits = 2, .target = z_matrix,
     .diagonal = true, .clifford = true, .tableau = tableau({{T::cz, 0, 1}}), .n_controls = 1,
     .glyph = Glyph::dot, .builder = {"Apply a controlled-Z gate.", {"a", "b"}}, .self_inverse = true},
    {.kind = K::crx, .name = "crx", .qasm_name = "crx",
     .standard = {"crx", O::later, "theta", "cu3(theta,-pi/2,pi/2) q0,q1"}, .n_qubits = 2, .n_angles = 1,
     .target = rx_matrix, .n_controls = 1, .label = "Rx",
     .builder = {"Apply a controlled-Rx rotation by angle theta.", {"control", "target", "theta"}}},
    {.kind = K::cry, .name = "cry", .qasm_name = "cry", .standard = {"cry", O::later, "theta", "cu3(theta,0,0) q0,q1"},
     .n_qubits = 2, .n_angles = 1, .target = ry_matrix, .n_controls = 1, .label = "Ry",
     .builder = {"Apply a controlled-Ry rotation by angle theta.", {"control", "target", "theta"}}},
    {.kind = K::crz, .name = "crz", .qasm_name = "crz", .standard = {"crz"}, .n_qubits = 2, .n_angles = 1,
     .target = rz_matrix, .diagonal = true, .n_controls = 1, .label = "Rz",
     .builder = {"Apply a controlled-Rz rotation by angle theta.", {"control", "target", "theta"}}},
    {.kind = K::cu, .name = "cu", .qasm_name = "cu3", .standard = {"cu3"}, .n_qubits = 2, .n_angles = 3,
     .target = u_matrix, .n_controls = 1, .label = "U",
     .builder = {"Apply a controlled general unitary U(theta, phi, lambda).",
                 {"control", "target", "theta", "phi", "lam"}},
     .frequencies = {F::half, F::whole, F::whole}},
    // The standard dialect writes the original qelib1.inc name.
    {.kind = K::cp, .name = "cp", .qasm_name = "cp", .standard = {"cu1"}, .n_qubits = 2, .n_angles = 1,
     .target = phase_matrix, .diagonal = true, .n_controls = 1, .label = "P",
     .builder = {"Apply a controlled-phase gate by angle lam.", {"a", "b", "lam"}}, .frequencies = {F::whole}},
    {.kind = K::swap, .name = "swap", .qasm_name = "swap",
     .standard = {"swap", O::later, "", "cx q0,q1; cx q1,q0; cx q0,q1"}, .n_qubits = 2, .matrix = swap_matrix,
     .clifford = true, .tableau = tableau({{T::swap, 0, 1}}), .glyph = Glyph::cross,
     .builder = {"Exchange the states of two qubits.", {"a", "b"}}, .self_inverse = true},
    {.kind = K::ccx, .name = "ccx", .qasm_name = "ccx", .standard = {"ccx"}, .n_qubits = 3, .target = x_matrix,
     .n_controls = 2, .label = "X",
     .builder = {"Apply a Toffoli (CCX) gate: flip the target when both controls are 1.",
                 {"control1", "control2", "target"}}, .self_inverse = true},
    {.kind = K::cswap, .name = "cswap", .qasm_name = "cswap",
     .standard = {"cswap", O::later, "", "cx q2,q1; ccx q0,q1,q2; cx q2,q1"}, .n_qubits = 3,
     .matrix = cswap_matrix, .n_controls = 1, .glyph = Glyph::cross,
     .builder = {"Apply a Fredkin (CSwap) gate: swap a and b when the control is 1.", {"control", "a", "b"}}, .self_inverse = true},
    record(K::measure, R::measure, "measure", "measure", 1, 0, "M"),
    record(K::barrier, R::barrier, "barrier", "barrier", 0, 0, ""),
    record(K::block, R::block, "block", "block", 0, 0, ""),
    record(K::probe, R::probe, "probe", "probe", 0, 0, ""),
    // The standard OpenQASM gates beyond the first ones; matrices as in Qiskit's classes of the
    // same names, global phase included.
    {.kind = K::id, .name = "id", .qasm_name = "id", .standard = {"id"}, .n_qubits = 1, .target = id_matrix,
     .diagonal = true, .clifford = true, .tableau = tableau({}), .label = "I",
     .builder = {"Apply an identity gate (kept as a record).", {"qubit"}}, .self_inverse = true},
    // e^{i pi/4} rx(pi/2); in the definition the global phase e^{i alpha} is u1(2 alpha) rz(-2 alpha),
    // which is diag(e^{i alpha}, e^{i alpha}). On the tableau, h s h, which is sx up to that phase.
    {.kind = K::sx, .name = "sx", .qasm_name = "sx",
     .standard = {"sx", O::later, "", "u3(pi/2,-pi/2,pi/2) q0; u1(pi/2) q0; rz(-pi/2) q0"}, .n_qubits = 1,
     .target = sx_matrix, .clifford = true, .tableau = tableau({{T::h}, {T::s}, {T::h}}), .label = "\u221AX",
     .builder = {"Apply a square-root-of-X gate.", {"qubit"}}},
    {.kind = K::sxdg, .name = "sxdg", .qasm_name = "sxdg",
     .standard = {"sxdg", O::later, "", "u3(-pi/2,-pi/2,pi/2) q0; u1(-pi/2) q0; rz(pi/2) q0"}, .n_qubits = 1,
     .target = sxdg_matrix, .clifford = true, .tableau = tableau({{T::h}, {T::sdg}, {T::h}}),
     .label = "\u221AX\u2020", .builder = {"Apply the inverse square-root-of-X gate.", {"qubit"}}},
    {.kind = K::rxx, .name = "rxx", .qasm_name = "rxx",
     .standard = {"rxx", O::later, "theta", "h q0; h q1; cx q0,q1; rz(theta) q1; cx q0,q1; h q0; h q1"},
     .n_qubits = 2, .n_angles = 1, .matrix = rxx_matrix, .label = "Rxx",
     .builder = {"Apply exp(-i theta/2 XX).", {"a", "b", "theta"}}},
    {.kind = K::rzz, .name = "rzz", .qasm_name = "rzz",
     .standard = {"rzz", O::later, "theta", "cx q0,q1; rz(theta) q1; cx q0,q1"}, .n_qubits = 2, .n_angles = 1,
     .matrix = rzz_matrix, .diagonal = true, .label = "Rzz",
     .builder = {"Apply exp(-i theta/2 ZZ).", {"a", "b", "theta"}}},
    {.kind = K::csx, .name = "csx", .qasm_name = "csx", .standard = {"csx", O::later, "", "h q1; cu1(pi/2) q0,q1; h q1"},
     .n_qubits = 2, .target = sx_matrix, .n_controls = 1, .label = "\u221AX",
     .builder = {"Apply a controlled square-root-of-X gate.", {"control", "target"}}},
    // The standard library calls it cu; the library's own text keeps cu for the three-angle cu3, as
    // its reader always has, and spells this one cu4 with its definition.
    {.kind = K::cu4, .name = "cu4", .qasm_name = "cu4",
     .standard = {"cu", O::later, "theta,phi,lambda,gamma", "u1(gamma) q0; cu3(theta,phi,lambda) q0,q1"},
     .n_qubits = 2, .n_angles = 4, .target = u4_matrix, .n_controls = 1, .label = "U",
     .builder = {"Apply a controlled exp(i gamma) U(theta, phi, lambda) (OpenQASM's four-angle cu).",
                 {"control", "target", "theta", "phi", "lam", "gamma"}},
     .frequencies = {F::half, F::whole, F::whole, F::whole}},
    {.kind = K::rccx, .name = "rccx", .qasm_name = "rccx",
     .standard = {"rccx", O::later, "",
                  "u2(0,pi) q2; u1(pi/4) q2; cx q1,q2; u1(-pi/4) q2; cx q0,q2; u1(pi/4) q2; cx q1,q2; "
                  "u1(-pi/4) q2; u2(0,pi) q2"},
     .n_qubits = 3, .matrix = rccx_matrix, .label = "Rccx",
     .builder = {"Apply the Toffoli gate up to relative phases.", {"control1", "control2", "target"}}, .self_inverse = true},
    {.kind = K::rc3x, .name = "rc3x", .qasm_name = "rc3x",
     .standard = {"rc3x", O::later, "",
                  "u2(0,pi) q3; u1(pi/4) q3; cx q2,q3; u1(-pi/4) q3; u2(0,pi) q3; cx q0,q3; u1(pi/4) q3; "
                  "cx q1,q3; u1(-pi/4) q3; cx q0,q3; u1(pi/4) q3; cx q1,q3; u1(-pi/4) q3; u2(0,pi) q3; "
                  "u1(pi/4) q3; cx q2,q3; u1(-pi/4) q3; u2(0,pi) q3"},
     .n_qubits = 4, .matrix = rc3x_matrix, .label = "Rc3x",
     .builder = {"Apply the three-control Toffoli up to relative phases.",
                 {"control1", "control2", "control3", "target"}}},
    {.kind = K::c3x, .name = "c3x", .qasm_name = "c3x",
     .standard = {"c3x", O::later, "", nullptr, controlled_by_phase<4, 1>}, .n_qubits = 4, .target = x_matrix,
     .n_controls = 3, .label = "X",
     .builder = {"Apply an X gate with three controls.", {"control1", "control2", "control3", "target"}}, .self_inverse = true},
    {.kind = K::c3sqrtx, .name = "c3sqrtx", .qasm_name = "c3sqrtx",
     .standard = {"c3sqrtx", O::later, "", nullptr, controlled_by_phase<4, 2>}, .n_qubits = 4,
     .target = sx_matrix, .n_controls = 3, .label = "\u221AX",
     .builder = {"Apply a square-root-of-X gate with three controls.",
                 {"control1", "control2", "control3", "target"}}},
    {.kind = K::c4x, .name = "c4x", .qasm_name = "c4x",
     .standard = {"c4x", O::later, "", nullptr, controlled_by_phase<5, 1>}, .n_qubits = 5, .target = x_matrix,
     .n_controls = 4, .label = "X",
     .builder = {"Apply an X gate with four controls.", {"control1", "control2", "control3", "control4", "target"}}, .self_inverse = true},
    record(K::reset, R::reset, "reset", "reset", 1, 0, "|0>"),
    record(K::conditioned, R::conditioned, "conditioned", "if", 0, 0, "if"),
    record(K::noise, R::noise, "noise", "noise", 0, 0, ""),
    record(K::readout_error, R::readout_error, "readout_error", "readout_error", 1, 2, "RO"),
};

// A compile-time string comparison for catalog_sound, since the check runs in a constant
// expression. A null pointer equals only another null pointer.
constexpr bool same_text(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return a == b;
    while (*a != '\0' && *a == *b) ++a, ++b;
    return *a == *b;
}

// What the readers of the rows rely on: one row per kind in kind order; gates and only gates have
// a matrix, a standard name, and a Python builder naming each qubit and angle; the usual matrix
// has a target to put under the controls; a box under controls is one qubit; a later standard gate
// has the definition files need; only Clifford kinds have a tableau action; no two gates share a
// spelling in either dialect.
constexpr bool catalog_sound() {
    // k counts rows, and each row's kind must equal its position in the array.
    for (std::uint32_t k = 0; k < std::size(catalog); ++k) {
        const GateInfo& row = catalog[k];
        const bool gate = row.type == RecordType::gate;
        // gate_info returns catalog[k] for kind k, so a row out of place would answer for the
        // wrong kind.
        if (static_cast<std::uint32_t>(row.kind) != k || row.n_qubits > max_gate_qubits) return false;
        // Records such as measure or reset must have neither a matrix nor a standard name, and
        // gates must have both.
        if (gate != (row.matrix != nullptr) || gate != (row.standard.name != nullptr)) return false;
        // target_under_controls calls row.target, so a row using it without a target would call
        // through a null pointer.
        if (row.matrix == target_under_controls && row.target == nullptr) return false;
        // Controls cannot outnumber the qubits, and a kind not marked Clifford must carry an empty
        // tableau.
        if (row.n_controls > row.n_qubits || (!row.clifford && row.tableau.size != 0)) return false;
        // Every tableau step must address qubits of the gate itself, for example 0 and 1 for cx.
        for (const TableauStep& step : row.tableau)
            if (step.a >= row.n_qubits || step.b >= row.n_qubits) return false;
        // A boxed gate under controls draws exactly one target qubit, as ch and crx do.
        if (gate && row.glyph == Glyph::box && row.n_controls != 0 && row.n_qubits != row.n_controls + 1)
            return false;
        // A dot or cross glyph needs at least one qubit beyond the controls: cz has 1 control on 2
        // qubits.
        if (gate && row.glyph != Glyph::box && row.n_qubits == row.n_controls) return false;
        // A standard origin of later goes with a gate that has a body or a rule to write out, and
        // only then.
        if ((row.standard.origin == StandardOrigin::later) !=
            (gate && (row.standard.body != nullptr || row.standard.rule != nullptr)))
            return false;
        // A gate's builder names exactly its qubits and then its angles, with the remaining slots
        // null: crx has 2 qubits and 1 angle, so it has 3 names. Non-gate rows name none.
        for (std::size_t i = 0; i < row.builder.args.size(); ++i)
            if ((row.builder.args[i] != nullptr) != (gate && i < row.n_qubits + row.n_angles)) return false;
        if (gate != (row.builder.doc != nullptr)) return false;
        // Every gate row is compared with every earlier gate row, so no two gates share a spelling
        // in either dialect. Rows that are not gates take no part.
        for (std::uint32_t j = 0; j < k; ++j) {
            if (!gate || catalog[j].type != RecordType::gate) continue;
            if (same_text(row.qasm_name, catalog[j].qasm_name)) return false;
            if (same_text(row.standard.name, catalog[j].standard.name)) return false;
        }
    }
    return true;
}
// AddressSanitizer's instrumentation keeps GCC from comparing function addresses in a constant
// expression; the rows are the same in every build, so the ordinary build's check covers that one.
#if !defined(__SANITIZE_ADDRESS__)
static_assert(catalog_sound(), "one sound catalog row per kind, in kind order");
#endif

}  // namespace

// This is the number of rows, which catalog_sound makes one more than the highest kind number.
const std::uint32_t kind_count = std::size(catalog);

// Builds the 2x2 target from the angles and embeds it under the row's controls; the dimension that
// out needs follows from n_qubits.
void target_under_controls(const GateInfo& row, const double* params, Amplitude* out) {
    controlled(out, row.n_controls, row.target(params));
}

// Returns null for any kind number past the table, such as an integer cast to GateKind.
const GateInfo* gate_info(GateKind kind) {
    const auto k = static_cast<std::uint32_t>(kind);
    return k < std::size(catalog) ? &catalog[k] : nullptr;
}

bool is_unitary(GateKind kind) {
    const GateInfo* info = gate_info(kind);
    return info != nullptr && info->type == RecordType::gate;
}

// Requires a gate kind, because only gate rows have a matrix and the row pointer is not checked.
// The output is the 2^n by 2^n matrix: ccx gives 8 by 8, so 64 entries. gate.params must hold as
// many angles as the row reads.
std::vector<Amplitude> catalog_matrix(const Gate& gate) {
    const GateInfo& info = *gate_info(gate.kind);
    const std::size_t dim = std::size_t{1} << info.n_qubits;
    std::vector<Amplitude> matrix(dim * dim);
    info.matrix(info, gate.params.data(), matrix.data());
    return matrix;
}

// Kinds outside the table, and rows without a target (such as swap, rxx and the non-gate records),
// fall back to the identity.
Matrix2 single_qubit_matrix(GateKind kind, const double* params) {
    const GateInfo* info = gate_info(kind);
    if (info == nullptr || info->target == nullptr) return id_matrix(params);
    return info->target(params);
}

// A half-frequency angle under a control takes the four-term rule, and every other angle takes the
// two-term rule. For example, cu's theta is half-frequency with one control, so it is four-term,
// while u's theta has no control and is two-term.
ShiftRule shift_rule(const GateInfo& row, std::size_t angle) {
    return row.frequencies[angle] == AngleFrequency::half && row.n_controls > 0 ? ShiftRule::four_term
                                                                              : ShiftRule::two_term;
}

// Builds the derivative of the whole matrix from two shifted matrices. For a whole-frequency angle
// it computes (M(t + pi/2) - M(t - pi/2)) / 2, which for e^{it} gives e^{it}(i + i)/2 = i e^{it}.
// For a half-frequency angle it computes (M(t + pi) - M(t - pi)) / 4, which for cos(t/2) gives
// (-sin(t/2) - sin(t/2))/4 = -sin(t/2)/2. Constant entries, such as the block outside the target,
// cancel to 0.
void angle_derivative(const GateInfo& row, const double* params, std::size_t which, Amplitude* out) {
    constexpr double pi = 3.141592653589793;
    const bool half = row.frequencies[which] == AngleFrequency::half;
    const double shift = half ? pi : pi / 2;
    const double scale = half ? 0.25 : 0.5;
    const std::size_t dim = std::size_t{1} << row.n_qubits;
    // Rows have at most four angles, and the copy lets one angle shift while the others keep their
    // values.
    std::array<double, 4> shifted{};
    for (std::size_t i = 0; i < row.n_angles; ++i) shifted[i] = params[i];
    std::vector<Amplitude> minus(dim * dim);
    shifted[which] = params[which] + shift;
    // The plus-shifted matrix is written straight into out, and the minus one is subtracted from
    // it in the last loop.
    row.matrix(row, shifted.data(), out);
    shifted[which] = params[which] - shift;
    row.matrix(row, shifted.data(), minus.data());
    for (std::size_t i = 0; i < dim * dim; ++i) out[i] = (out[i] - minus[i]) * scale;
}

// A rule function, when the row has one, gives the statements directly. Otherwise the body text is
// split at semicolons, leading spaces are dropped and empty pieces are skipped. For example, "cx
// q0,q1; rz(theta) q1; cx q0,q1" yields three statements. A row with neither a rule nor a body
// gives an empty list.
std::vector<std::string> definition_body(const GateInfo& row) {
    if (row.standard.rule != nullptr) return row.standard.rule();
    std::vector<std::string> statements;
    if (row.standard.body == nullptr) return statements;
    const char* text = row.standard.body;
    while (*text != '\0') {
        while (*text == ' ') ++text;
        const char* end = std::strchr(text, ';');
        if (end == nullptr) end = text + std::strlen(text);
        if (end != text) statements.emplace_back(text, end);
        // Stepping past the semicolon, or stopping at the terminator, ensures the loop ends at the
        // string's end.
        text = *end == ';' ? end + 1 : end;
    }
    return statements;
}

}  // namespace vorn::internal
