#!/usr/bin/env bash
# Builds everything and runs every test: C++ (ctest), Python (pytest), and the C++ consumer project
# built against an install prefix and against the installed wheel.
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
build_all
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"
"$PY" -m pytest -q tests/python
bash scripts/consumer.sh
