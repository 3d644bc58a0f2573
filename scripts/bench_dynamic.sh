#!/usr/bin/env bash
# Dynamic circuits (mid-circuit measurement, reset, conditions), 1000 shots, Vorn beside Qiskit Aer.
# Arguments are passed to bench/dynamic_vs_aer.py, e.g. `bash scripts/bench_dynamic.sh --repeat 7`.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
build_all
"$PY" bench/dynamic_vs_aer.py "$@"
