#!/usr/bin/env bash
# Peak resident memory of one large single-precision run: the QFT of N qubits (default 31, a 16 GiB
# state) simulated with wide fusion and read by an expectation value, measured by /usr/bin/time -v
# around a fresh interpreter. Needs the
# module built into .venv (bash scripts/test.sh or build_all) and 8 * 2^N bytes of available
# memory (16 * 2^N in double): run it on an otherwise quiet machine.
#   bash scripts/bench_memory.sh            # 31 qubits, single precision
#   bash scripts/bench_memory.sh 30 double  # any size and precision
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
N=${1:-31}
PRECISION=${2:-single}
PY="$ROOT/.venv/bin/python"
/usr/bin/time -v "$PY" - "$N" "$PRECISION" <<'PYTHON' 2>&1 | grep -E "^\s*(qubits|Maximum resident|Elapsed|Exit status)|Error"
import math
import sys
import time

import vorn

n, precision = int(sys.argv[1]), sys.argv[2]
vorn.set_num_threads(2)
qft = vorn.Circuit(n)
for j in reversed(range(n)):
    qft.h(j)
    for k in reversed(range(j)):
        qft.cp(k, j, math.pi / 2 ** (j - k))
start = time.perf_counter()
# The simulation keeps the one state; reading sim.state would copy it, so the check reads an
# expectation value instead: the QFT of |0...0> is |+...+>, where <X...X> is 1.
sim = vorn.simulate(qft, method="statevector", fusion="wide", precision=precision)
elapsed = time.perf_counter() - start
value = sim.expval("X" * n)
state_gib = 2**n * (8 if precision == "single" else 16) / 2**30
print(f"qubits {n}, precision {precision}: state {state_gib:.1f} GiB, run {elapsed:.1f} s, <X...X> = {value:.6f}")
PYTHON
