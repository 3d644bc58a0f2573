#!/usr/bin/env bash
# The side-by-side benchmark against other simulators (bench/peers.py). Makes .venv-bench with the
# peers pinned in bench/requirements-peers.txt, builds Vorn into it, and runs the benchmark; arguments go
# to bench/peers.py, e.g. `bash scripts/bench_peers.sh --sizes 20 24 --threads 1`. Not part of the
# tests: the whole run takes the better part of an hour on two cores.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
source scripts/env.sh >/dev/null
BENCH_PY="$ROOT/.venv-bench/bin/python"
if [ ! -x "$BENCH_PY" ]; then
    "$(find_python)" -m venv .venv-bench
fi
if ! cmp -s bench/requirements-peers.txt .venv-bench/.requirements-installed 2>/dev/null; then
    "$BENCH_PY" -m pip install --quiet --upgrade pip
    "$BENCH_PY" -m pip install --quiet -r bench/requirements-peers.txt
    cp bench/requirements-peers.txt .venv-bench/.requirements-installed
fi
"$BENCH_PY" -m pip install --quiet --no-build-isolation . -C build-dir="$ROOT/build/bench-py"
exec "$BENCH_PY" bench/peers.py "$@"
