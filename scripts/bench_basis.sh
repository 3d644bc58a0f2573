#!/usr/bin/env bash
# Builds and runs bench/basis_bench: one circuit in the u/cx basis and in the rz/sx/cx basis.
# Arguments are qubit counts, e.g. `bash scripts/bench_basis.sh 22`.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cmake -S "$ROOT" -B "$ROOT/build-bench" -DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_BENCH=ON -DVORN_BUILD_PYTHON=OFF >/dev/null
cmake --build "$ROOT/build-bench" --target basis_bench -j"$(nproc)"
"$ROOT/build-bench/bench/basis_bench" "$@"
