#!/usr/bin/env bash
# Vorn's stabilizer back end side by side with Stim (installed into .venv from
# bench/requirements.txt). Arguments: [REPEATS] [ROW...], e.g. `bash scripts/bench_stabilizer.sh 5`
# or `bash scripts/bench_stabilizer.sh 3 ghz_fanout_1000q`.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
"$PY" -m pip install --quiet -r bench/requirements.txt
cmake -S "$ROOT" -B "$ROOT/build-bench" -DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_BENCH=ON -DVORN_BUILD_PYTHON=OFF >/dev/null
cmake --build "$ROOT/build-bench" --target stabilizer_bench -j"$(nproc)"
"$PY" bench/stabilizer_vs_stim.py "$ROOT/build-bench/bench/stabilizer_bench" "$@"
