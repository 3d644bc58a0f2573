#!/usr/bin/env bash
# Peak resident memory of one large single-precision run: the QFT of N qubits (default 31, a 16 GiB
# state) with wide fusion, measured by /usr/bin/time -v around a fresh interpreter. Needs the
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
/usr/bin/time -v "$PY" - "$N" "$PRECISION" <<'PYTHON' 2>&1 | grep -E "^(qubits|Maximum resident|Elapsed|Exit status)"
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
state = vorn.simulate(qft, method="statevector", fusion="wide", precision=precision).state
elapsed = time.perf_counter() - start
print(f"qubits {n}, precision {state.precision}: {len(state)} amplitudes, state {len(state) * (8 if precision == 'single' else 16) / 2**30:.1f} GiB, run {elapsed:.1f} s, |amplitude 0|^2 * 2^n = {abs(state[0]) ** 2 * 2**n:.6f}")
PYTHON
