#!/usr/bin/env bash
# Builds and installs the module into .venv, installs the benchmark peers (bench/requirements.txt)
# and runs the many-shots benchmark. Arguments go to bench/shots_bench.py, e.g. `--threads 1`.
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
build_all
"$PY" -m pip install --quiet -r bench/requirements.txt
"$PY" bench/shots_bench.py "$@"
