#!/usr/bin/env bash
# The plug-ins beside each framework's own fastest CPU simulator (bench/plugins_vs_peers.py). Builds
# and installs the module into .venv, adds the peers the test set lacks (qsimcirq; lightning.qubit
# comes with PennyLane) at the versions pinned in bench/requirements-peers.txt, and runs the
# benchmark; arguments go to it, e.g. `bash scripts/bench_plugins.sh --only cirq --threads 1`.
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
build_all
"$PY" -m pip install --quiet $(grep -E '^(qsimcirq|pennylane-lightning)==' bench/requirements-peers.txt)
"$PY" bench/plugins_vs_peers.py "$@"
