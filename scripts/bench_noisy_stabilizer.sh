#!/usr/bin/env bash
# Noisy repetition-code rounds on 200 qubits, shot by shot: Vorn's stabilizer back end beside Stim's
# TableauSimulator (Stim installed into .venv from bench/requirements.txt). Arguments:
# [REPEATS] [SHOTS...], e.g. `bash scripts/bench_noisy_stabilizer.sh 3 1000 10000`.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
"$PY" -m pip install --quiet -r bench/requirements.txt
build_all
"$PY" bench/noisy_stabilizer_vs_stim.py "$@"
