#!/usr/bin/env bash
# Runs the property-based tests long: the "long" Hypothesis profile (many more examples per test),
# repeated until the given number of minutes has passed (default 20). Builds first, like test.sh.
#
#   bash scripts/properties_long.sh [minutes]
#
# Each round uses fresh random seeds; Hypothesis keeps any failing example in .hypothesis/ and
# replays it first in later runs. Prints one line per round and a total at the end; exits non-zero
# when any round failed.
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
minutes=${1:-20}
build_all
# The tests run from a copy, so that switching branches or rebasing during a long run does not pull
# the file from under it.
snapshot=$(mktemp -d)
trap 'rm -rf "$snapshot"' EXIT
cp tests/python/test_properties.py "$snapshot/"
end=$(($(date +%s) + minutes * 60))
round=0
failed=0
examples=0
failing_examples=0
while [ "$(date +%s)" -lt "$end" ]; do
    round=$((round + 1))
    log=$(mktemp)
    if VORN_HYPOTHESIS_PROFILE=long "$PY" -m pytest -q -p no:cacheprovider --rootdir "$snapshot" "$snapshot/test_properties.py" \
        --hypothesis-show-statistics >"$log" 2>&1; then
        status=passed
    else
        status=FAILED
        failed=$((failed + 1))
        cp "$log" "properties_long_failure_$round.log"
    fi
    # Hypothesis reports "N passing, M failing, and K invalid test cases" per test and phase.
    passing=$({ grep -o '[0-9]* passing' "$log" || true; } | awk '{s += $1} END {print s + 0}')
    failing=$({ grep -o '[0-9]* failing' "$log" || true; } | awk '{s += $1} END {print s + 0}')
    examples=$((examples + passing))
    failing_examples=$((failing_examples + failing))
    echo "round $round: $status, $passing passing and $failing failing examples ($(tail -n 1 "$log"))"
    rm -f "$log"
done
echo "total: $round rounds, $examples passing and $failing_examples failing examples, $failed failed rounds"
[ "$failed" -eq 0 ]
