#!/usr/bin/env bash
# Builds the module alone (the C++ tests and benchmarks are built by scripts/test.sh and the
# benchmark scripts), installs only what the demo needs, and runs the demo.
VORN_SETUP=demo source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
build_demo
"$PY" examples/demo.py --histogram "$BUILD_DIR/demo_counts.png"
