#!/usr/bin/env bash
# Builds and runs bench/distributed_mpi under mpirun on this machine, shared memory only: the cost of
# the exchanges (2 processes x 1 thread against 1 process x 2 threads) at each qubit count given
# (default 26 and 28), the exchanges of a circuit whose top qubits mostly control (phase estimation's
# shape) at the smallest, the pass after each swap run on each chunk as it arrives against the
# exchange made whole first (two rounds, alternating, as the machine's load drifts), and the memory
# per process at the largest with 1, 2 and 4 processes, in double and in single precision.
#   bash scripts/bench_distributed.sh [QUBITS...]     e.g. bash scripts/bench_distributed.sh 26 28
# VORN_BENCH_BUILD names a build folder to use instead of build-bench (build/dev has the program too).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ -n "${VORN_BENCH_BUILD:-}" ]; then
    BUILD=$VORN_BENCH_BUILD
else
    BUILD=$ROOT/build-bench
    cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_BENCH=ON -DVORN_BUILD_PYTHON=OFF >/dev/null
fi
cmake --build "$BUILD" --target distributed_mpi -j"$(nproc)"
BENCH="$BUILD/bench/distributed_mpi"
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1
shared=vader
if mpirun --version | grep -qE 'Open MPI\) ([5-9]|[1-9][0-9])'; then shared=sm; fi
launch() {  # processes threads qubits layers fusion [circuit] [precision]
    VORN_NUM_THREADS=$2 mpirun --oversubscribe --bind-to none --mca btl "self,$shared" -np "$1" \
        -x VORN_NUM_THREADS "$BENCH" "${@:3}"
}
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(26 28)
for n in "${sizes[@]}"; do
    for fusion in exact wide; do
        echo "== $n qubits, $fusion: one process on two threads, then two processes on one thread each"
        launch 1 2 "$n" 4 "$fusion"
        launch 2 1 "$n" 4 "$fusion"
    done
done
n=${sizes[0]}
echo "== $n qubits, controls on the top qubits, exact: one process on two threads, then 2 and 4 processes"
launch 1 2 "$n" 4 exact controlled
launch 2 1 "$n" 4 exact controlled
launch 4 1 "$n" 4 exact controlled
echo "== $n qubits, exact, 2 processes: the next pass on each chunk as it arrives, then the exchange whole first"
for round in 1 2; do
    launch 2 1 "$n" 4 exact layers double
    launch 2 1 "$n" 4 exact layers double apart
done
n=${sizes[-1]}
echo "== memory per process at $n qubits (goal: halves as the processes double, plus the buffers)"
for p in 1 2 4; do launch "$p" 1 "$n" 1 wide; done
echo "== the same in single precision (goal: half of the above, the buffers alike)"
for p in 1 2 4; do launch "$p" 1 "$n" 1 wide layers single; done
