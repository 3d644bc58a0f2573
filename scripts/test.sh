#!/usr/bin/env bash
# Builds everything and runs every test: C++ (ctest), Python (pytest), PennyLane's own device suite
# on the vorn.qubit device, the C++ consumer project built against an install prefix and against the
# installed wheel, and the user guide and API reference (docs/) built with warnings as errors.
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
build_all
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"
"$PY" -m pytest -q tests/python
bash scripts/pennylane_device_suite.sh
bash scripts/consumer.sh
echo "=== docs: sphinx-build -W into build/docs"
# -E reads every page again, so a warning is reported on every run, not only on the first.
"$PY" -m sphinx -E -W --keep-going -q -b html docs "$ROOT/build/docs"
echo "docs built: build/docs/index.html"
