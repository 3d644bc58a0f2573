#!/usr/bin/env bash
# PennyLane's own device suite (pl-device-test, shipped with PennyLane) on the vorn.qubit device,
# analytic and with shots. Run by scripts/test.sh after the module is installed into .venv; about
# a minute and a half on two cores. -rs lists every skipped test with PennyLane's reason.
#
# Deselected: Select under graph decomposition on a device of fixed wires. The template asks for a
# work wire; a device with no free wire gives one only by reusing a wire through a mid-circuit
# reset, and the device defers mid-circuit measurements instead of running them.
#
# With shots every device the suite makes is seeded (--device-kwargs seed=...): tests that compare
# two devices' estimates (e.g. the same circuit on two wire labellings) then see the same draws and
# differ only where the device itself is wrong, instead of by sampling noise near the tolerance.
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
# pl-device-test starts `pytest` from PATH, and the suite writes its cache beside the tests.
export PATH="$ROOT/.venv/bin:$PATH"
cd "$ROOT/build"
deselect=(-k "not (test_Select and graph_enabled)")
echo "=== PennyLane device suite on vorn.qubit, analytic"
pl-device-test --device vorn.qubit --skip-ops -q -rs -p no:cacheprovider "${deselect[@]}"
echo "=== PennyLane device suite on vorn.qubit, 10000 shots"
pl-device-test --device vorn.qubit --skip-ops --shots 10000 --device-kwargs seed=1234 -q -rs -p no:cacheprovider "${deselect[@]}"
