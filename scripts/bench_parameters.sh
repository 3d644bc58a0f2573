#!/usr/bin/env bash
# The parameterised-circuit benchmark against its peers (bench/parameters_vs_peers.py). Makes
# .venv-bench with bench/requirements-parameters.txt, builds Vorn into it, and runs the benchmark;
# arguments go to the script, e.g. `bash scripts/bench_parameters.sh --threads 2`. Not part of the
# tests.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"
source scripts/env.sh >/dev/null
bench_venv bench/requirements-parameters.txt .parameters-installed
exec "$BENCH_PY" bench/parameters_vs_peers.py "$@"
