#pragma once

#include <complex>
#include <cstddef>
#include <vector>

#include "program/program.h"
#include "vorn/statevector.h"

// The adjoint method's backward pass, cut into runs of gates that stay in cache. Undoing one gate
// at a time through the state-vector kernels costs three trips to memory per parameterised gate
// (undo psi, read the derivative, undo lambda), each over a whole state, while the arithmetic of a
// rotation is a few operations per amplitude: the pass is bound by memory. Here the gates, walked
// backwards, are grouped into segments whose qubits fit in a chunk of `chunk_qubits` qubits; each
// chunk of both states is taken into cache once and every gate of the segment is undone on it,
// reading each derivative in the same sweep as the undo (one pass instead of three). A segment thus
// costs one trip to memory for both states, whatever the number of its gates.
//
// The chunks are fixed by the plan, never by the thread count: each chunk keeps its own sums and
// the sums are added in chunk order, so the derivatives are the same to the last bit on any number
// of threads.
namespace vorn::internal {

using Amplitude = std::complex<double>;

// One gate undone: psi <- U^dagger psi and lambda <- U^dagger lambda, and, before that, for each
// read s, sum[first_read + s] += Re <lambda| M_s |psi> with M_s = (dU/da_s) U^dagger, so that the
// read sees the states after the gate as M_s takes them.
struct BackStep {
    std::vector<std::size_t> qubits;   // the gate's state qubits; bit m of a matrix index is qubits[m]
    std::vector<Amplitude> dagger;     // U^dagger, row-major, 2^k x 2^k
    std::vector<std::vector<Amplitude>> reads;  // the M_s
    std::size_t first_read = 0;        // index of reads[0] in the pass's sums
    bool diagonal = false;             // U^dagger is diagonal
    bool monomial = false;             // one non-zero entry in each row of U^dagger (cx, swap, ...)
};

// Steps of the backward pass undone chunk by chunk on the chunk's qubits `local` (ascending; every
// step's qubits among them), in the order `order` lists them (indices into the steps).
struct BackSegment {
    std::vector<std::size_t> order;
    std::vector<std::size_t> local;
};

// The qubits of a chunk: two states of 2^15 amplitudes fill 1 MiB, half the second-level cache of
// the machines measured, so that a chunk stays in cache while a segment's gates pass over it.
inline constexpr std::size_t adjoint_chunk_qubits = 15;
// Within a chunk, runs of steps on its lowest positions go block by block: two states of 2^10
// amplitudes fill 32 KiB, within the first-level cache.
inline constexpr std::size_t adjoint_block_qubits = 10;
// A state of at most this many qubits is walked, forward and backward, on the calling thread. Measured
// on a shared 2-core machine: at 2^16 amplitudes a second thread saved about a third of the backward
// pass while the other core was idle, but each hand-off waits for a worker the scheduler may not run
// for milliseconds, and under load the whole gradient took 0.5 s instead of 25 ms; from 2^17 on the
// second thread halves the pass.
inline constexpr std::size_t adjoint_pool_qubits = 16;

// The steps that undo the program's gates, last gate first: U^dagger (the matrix itself for a kind
// the catalog marks self-inverse, else its conjugate transpose; either is exact in floating point)
// and, per slot of the gate, M = (dU/da) U^dagger; reads are numbered in the order of
// backward_reads. Gates in a row on the same single qubit are merged into one step (U^dagger their
// product, each later read's M conjugated by the undoing before it), so that one pass undoes them.
std::vector<BackStep> backward_steps(const Program& program, const std::vector<AngleSlot>& slots);
// The slots the steps read, in read order: last instruction first, within one its last slot first.
std::vector<const AngleSlot*> backward_reads(const Program& program, const std::vector<AngleSlot>& slots);

// Cuts the steps (given in the order they undo the circuit) into segments of at most
// `chunk_qubits` qubits on a state of n qubits. A segment takes every step it can hold whose
// earlier steps on the same qubits it holds too: steps on other qubits commute with it, and the
// two states see the same gates undone, so each read is the one the order given would make. A
// chunk always holds the lowest qubits it can, so that it is read in long runs.
std::vector<BackSegment> plan_back_segments(const std::vector<BackStep>& steps, std::size_t n,
                                            std::size_t chunk_qubits = adjoint_chunk_qubits);

// Undoes the steps of every segment in turn on psi and lambda (double precision, n qubits), and
// adds Re <lambda| M_s |psi> of each read into sums[first_read + s] (sums sized by the caller).
void run_back_segments(State& psi, State& lambda, const std::vector<BackStep>& steps,
                       const std::vector<BackSegment>& segments, std::size_t n, std::vector<double>& sums);

}  // namespace vorn::internal
