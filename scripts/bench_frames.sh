#!/usr/bin/env bash
# Vorn's Pauli-frame sampler side by side with Stim's compiled sampler (Stim installed into .venv
# from bench/requirements.txt). Arguments go to bench/frames_vs_stim.py, e.g.
# `bash scripts/bench_frames.sh --shots 10000 --threads 1` or `bash scripts/bench_frames.sh --scale`.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
"$PY" -m pip install --quiet -r bench/requirements.txt
build_all
"$PY" bench/frames_vs_stim.py "$@"
