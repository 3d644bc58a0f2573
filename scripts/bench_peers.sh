#!/usr/bin/env bash
# The side-by-side benchmark against other simulators (bench/peers.py). Makes .venv-bench with the
# peers pinned in bench/requirements-peers.txt, builds Vorn into it, and runs the benchmark; arguments go
# to bench/peers.py, e.g. `bash scripts/bench_peers.sh --sizes 20 24 --threads 1`. Not part of the
# tests: the whole run takes the better part of an hour on two cores.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
source scripts/env.sh >/dev/null
bench_venv bench/requirements-peers.txt .requirements-installed
exec "$BENCH_PY" bench/peers.py "$@"
