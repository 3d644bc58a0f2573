#!/usr/bin/env bash
# Noisy circuits (depolarizing after every gate, readout errors), 1000 shots, Vorn beside Qiskit Aer.
# Arguments are passed to bench/noise_vs_aer.py, e.g. `bash scripts/bench_noise.sh --repeat 5`.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
build_all
"$PY" bench/noise_vs_aer.py "$@"
