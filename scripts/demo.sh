#!/usr/bin/env bash
# Builds everything and runs the demo.
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
build_all
"$PY" examples/demo.py --histogram "$BUILD_DIR/demo_counts.png"
