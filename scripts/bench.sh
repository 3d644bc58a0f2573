#!/usr/bin/env bash
# Builds the benchmarks (Release, no Python) and runs them. Arguments go to kernels_bench, e.g.
# `bash scripts/bench.sh 24 26` for only those sizes.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cmake -S "$ROOT" -B "$ROOT/build-bench" -DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_BENCH=ON -DVORN_BUILD_PYTHON=OFF >/dev/null
cmake --build "$ROOT/build-bench" --target kernels_bench -j"$(nproc)"
"$ROOT/build-bench/bench/kernels_bench" "$@"
