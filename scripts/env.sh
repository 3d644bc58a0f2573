# Sourced by the other scripts: finds Python 3.13, makes .venv with it and installs the pinned
# build and test packages. Idempotent.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$ROOT"

find_python() {
    local candidate
    # A pyenv shim can sit on PATH without a working interpreter behind it: try each one.
    for candidate in "$(command -v python3.13 || true)" \
        "$(pyenv root 2>/dev/null || echo "$HOME/.pyenv")"/versions/3.13*/bin/python3.13; do
        if [ -n "$candidate" ] && [ -x "$candidate" ] && "$candidate" -c 'import sys; assert sys.version_info[:2] == (3, 13)' 2>/dev/null; then
            echo "$candidate"
            return 0
        fi
    done
    echo "error: Python 3.13 not found (neither python3.13 on PATH nor in pyenv's versions)" >&2
    return 1
}

if [ ! -x .venv/bin/python ] || ! .venv/bin/python -c 'import sys; assert sys.version_info[:2] == (3, 13)' 2>/dev/null; then
    rm -rf .venv
    echo "== creating .venv with $(find_python)"
    "$(find_python)" -m venv .venv
fi
PY="$ROOT/.venv/bin/python"
if ! cmp -s requirements-dev.txt .venv/.requirements-installed 2>/dev/null; then
    echo "== installing the pinned packages of requirements-dev.txt into .venv"
    "$PY" -m pip install --quiet --upgrade pip
    "$PY" -m pip install --quiet -r requirements-dev.txt
    cp requirements-dev.txt .venv/.requirements-installed
fi

if [ ! -f /usr/include/gtest/gtest.h ] && [ "$(id -u)" = 0 ]; then
    echo "== installing GoogleTest, Google Benchmark, CMake and g++ from Debian's packages"
    apt-get update -qq && apt-get install -y -qq libgtest-dev libbenchmark-dev cmake g++ pkg-config >/dev/null
fi

export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
BUILD_DIR="$ROOT/build/dev"

# Builds and installs the module into .venv; the same CMake build also makes the C++ tests and the
# native example (in $BUILD_DIR).
build_all() {
    echo "== building the module, the C++ tests, the example and the benchmarks in $BUILD_DIR" \
        "(a first build takes several minutes; each line is one compiled file)"
    (
        set -o pipefail
        "$PY" -m pip install --verbose --no-build-isolation . \
            -C build-dir="$BUILD_DIR" \
            -C cmake.define.VORN_BUILD_TESTS=ON \
            -C cmake.define.VORN_BUILD_BENCH=ON 2>&1 |
            grep --line-buffered -E '^ *\[ *[0-9]+/[0-9]+\]|[Ee]rror|warning:|Successfully installed'
    )
}
