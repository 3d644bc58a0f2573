#!/usr/bin/env bash
# Builds the C++ tests (without the Python module) under the sanitizers and runs them with ctest:
#
#   bash scripts/sanitize.sh            # both builds
#   bash scripts/sanitize.sh thread     # ThreadSanitizer only, in build-tsan
#   bash scripts/sanitize.sh address    # AddressSanitizer + UndefinedBehaviorSanitizer, in build-asan
#
# Any sanitizer report stops the test process that made it, so it fails that test and the script
# exits non-zero. Both builds are run even when the first fails; a summary line per build is
# printed at the end. Parallelism follows CMAKE_BUILD_PARALLEL_LEVEL (default 2).
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
JOBS=${CMAKE_BUILD_PARALLEL_LEVEL:-2}

# Caller-given options come first so that ours, which make every report fatal, win.
export TSAN_OPTIONS="${TSAN_OPTIONS:+$TSAN_OPTIONS:}halt_on_error=1:second_deadlock_stack=1"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}halt_on_error=1:abort_on_error=1:print_stacktrace=1"

# mode -> build directory
build_dir() {
    case "$1" in
        thread) echo "$ROOT/build-tsan" ;;
        address) echo "$ROOT/build-asan" ;;
        *)
            echo "usage: $0 [thread|address]" >&2
            exit 2
            ;;
    esac
}

run_mode() {
    local mode=$1 dir
    dir=$(build_dir "$mode")
    echo "=== $mode sanitizer: $dir"
    # Debug keeps assertions on; the sanitizer flags set in CMakeLists.txt come later on the
    # command line and raise the optimisation to -O1.
    cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DVORN_SANITIZE="$mode" \
        -DVORN_BUILD_TESTS=ON -DVORN_BUILD_PYTHON=OFF -DVORN_BUILD_BENCH=OFF >/dev/null &&
        cmake --build "$dir" -j "$JOBS" &&
        ctest --test-dir "$dir" --output-on-failure -j "$JOBS"
}

modes=("$@")
[ ${#modes[@]} -eq 0 ] && modes=(thread address)
for mode in "${modes[@]}"; do build_dir "$mode" >/dev/null; done

summary=()
status=0
for mode in "${modes[@]}"; do
    if run_mode "$mode"; then
        summary+=("$mode: passed")
    else
        summary+=("$mode: FAILED")
        status=1
    fi
done
printf '%s\n' "${summary[@]}"
exit "$status"
