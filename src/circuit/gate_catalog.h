#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vorn/circuit.h"

// One table of every gate kind: what a record of the kind holds, its matrix and its text forms.
// The simulators, the tableau, the OpenQASM reader and writers and the diagram all read it, so a
// new kind is one row here plus whatever special kernel or glyph it wants (none is required: the
// state vector applies any unitary kind through its matrix).
namespace vorn::internal {

using Amplitude = std::complex<double>;

// Writes the 2^k x 2^k matrix of a k-qubit kind for the given angles, row-major; bit m of a row or
// column number stands for the m-th qubit of the record (the first listed qubit is the least
// significant bit). The values are the very ones the gate kernels use, to the last bit.
using MatrixFunction = void (*)(const double* params, Amplitude* out);

struct GateInfo {
    GateKind kind;
    const char* name;        // the kind's lower-case name, as error texts and Python print it
    const char* qasm_name;   // the OpenQASM statement name the writers use
    std::size_t n_qubits;    // qubit entries read; entries beyond are ignored (0: any list)
    std::size_t n_angles;    // angles read; entries beyond are ignored
    MatrixFunction matrix;   // null for the records that are not gates (measure .. probe)
    bool diagonal;           // the matrix is diagonal for every angle
    bool clifford;           // Clifford for every angle: the stabilizer tableau can evolve it
    std::size_t n_controls;  // leading qubits drawn as control dots
    const char* label;       // the diagram's box text before any angles ("Rzz" gives "Rzz(π/2)")
};

// Kinds 0 .. kind_count - 1 have a row; a larger value (only a cast can make one) is unknown.
inline constexpr std::uint32_t kind_count = 44;
// The widest kind, c4x.
inline constexpr std::size_t max_gate_qubits = 5;

// The row of a kind, or null for an unknown value.
const GateInfo* gate_info(GateKind kind);

// A kind that changes the state: 0..23 and the standard gates from 28 on.
bool is_unitary(GateKind kind);

// The dense matrix of a unitary record (gate_info(kind)->matrix with the record's angles).
std::vector<Amplitude> catalog_matrix(const Gate& gate);

// The 2x2 matrix of a single-qubit kind, or of the target part of crx, cry, crz and cu.
struct Matrix2 {
    Amplitude m00, m01, m10, m11;
};
Matrix2 single_qubit_matrix(GateKind kind, const double* params);

// Sine and cosine from one joint evaluation, so that both come from the same argument reduction.
void sin_cos(double angle, double* s, double* c);

}  // namespace vorn::internal
