#!/usr/bin/env bash
# The parameterised-circuit benchmark against its peers (bench/parameters_vs_peers.py). Makes
# .venv-bench with bench/requirements-parameters.txt, builds Vorn into it, and runs the benchmark;
# arguments go to the script, e.g. `bash scripts/bench_parameters.sh --threads 2`. Not part of the
# tests.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
source scripts/env.sh >/dev/null
BENCH_PY="$ROOT/.venv-bench/bin/python"
if [ ! -x "$BENCH_PY" ]; then
    "$(find_python)" -m venv .venv-bench
fi
if ! cmp -s bench/requirements-parameters.txt .venv-bench/.parameters-installed 2>/dev/null; then
    "$BENCH_PY" -m pip install --quiet --upgrade pip
    "$BENCH_PY" -m pip install --quiet -r bench/requirements-parameters.txt
    cp bench/requirements-parameters.txt .venv-bench/.parameters-installed
fi
"$BENCH_PY" -m pip install --quiet --no-build-isolation . -C build-dir="$ROOT/build/bench-py"
exec "$BENCH_PY" bench/parameters_vs_peers.py "$@"
