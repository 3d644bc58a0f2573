# Sourced by the other scripts: finds Python 3.13, makes .venv with it and installs the pinned
# packages: the demo's few (VORN_SETUP=demo) or the whole development set. Idempotent.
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

# The benchmarks' own environment, .venv-bench, kept apart from the tests' .venv: installs the pinned
# peers of REQUIREMENTS when they changed since the install recorded in STAMP (a file name inside
# .venv-bench), then builds Vorn into it. Sets BENCH_PY.
bench_venv() {
    local requirements=$1 stamp=".venv-bench/$2"
    BENCH_PY="$ROOT/.venv-bench/bin/python"
    if [ ! -x "$BENCH_PY" ]; then
        "$(find_python)" -m venv .venv-bench
    fi
    if ! cmp -s "$requirements" "$stamp" 2>/dev/null; then
        "$BENCH_PY" -m pip install --quiet --upgrade pip
        "$BENCH_PY" -m pip install --quiet -r "$requirements"
        cp "$requirements" "$stamp"
    fi
    "$BENCH_PY" -m pip install --quiet --no-build-isolation . -C build-dir="$ROOT/build/bench-py"
}

if [ ! -x .venv/bin/python ] || ! .venv/bin/python -c 'import sys; assert sys.version_info[:2] == (3, 13)' 2>/dev/null; then
    rm -rf .venv
    echo "== creating .venv with $(find_python)"
    "$(find_python)" -m venv .venv
fi
PY="$ROOT/.venv/bin/python"

# Installs a pinned requirements file into .venv, with the files it names (-r), unless that very
# set is installed already. Prints one line per package it collects, so a first run shows progress.
install_requirements() {
    local file=$1
    local stamp=".venv/.installed-$(basename "$file")"
    local wanted
    wanted=$(cat requirements-demo.txt requirements-dev.txt docs/requirements.txt)
    if [ "$wanted" = "$(cat "$stamp" 2>/dev/null)" ]; then
        return 0
    fi
    echo "== installing the pinned packages of $file into .venv"
    "$PY" -m pip install --quiet --upgrade pip
    (
        set -o pipefail
        "$PY" -m pip install --progress-bar off -r "$file" 2>&1 |
            { grep --line-buffered -E '^(Collecting|Successfully installed|ERROR)' || true; } | sed 's/^/   /'
    )
    echo "$wanted" >"$stamp"
}

# The demo needs only the compiler, CMake and its own few packages; every other script, the tests
# and benchmarks among them, the whole development set.
if [ "${VORN_SETUP:-dev}" = demo ]; then
    if ! command -v cmake >/dev/null || ! command -v g++ >/dev/null; then
        if [ "$(id -u)" = 0 ]; then
            echo "== installing CMake and g++ from Debian's packages"
            apt-get update -qq && apt-get install -y -qq cmake g++ >/dev/null
        fi
    fi
    install_requirements requirements-demo.txt
else
    # mpi4py builds against Open MPI's compiler wrapper, so Open MPI comes first: from Debian's
    # packages when running as root (the CI machine), otherwise the user is told what to install.
    if ! command -v mpicc >/dev/null || ! command -v mpirun >/dev/null; then
        if [ "$(id -u)" = 0 ]; then
            echo "== installing Open MPI from Debian's packages (the split state's tests run under mpirun)"
            apt-get update -qq && apt-get install -y -qq libopenmpi-dev openmpi-bin >/dev/null
        else
            echo "error: Open MPI is missing; install it (apt-get install libopenmpi-dev openmpi-bin) and run" \
                "again: mpi4py, pinned in requirements-dev.txt, builds against it" >&2
            exit 1
        fi
    fi
    install_requirements requirements-dev.txt
    if [ ! -f /usr/include/gtest/gtest.h ] && [ "$(id -u)" = 0 ]; then
        echo "== installing GoogleTest, Google Benchmark, CMake and g++ from Debian's packages"
        apt-get update -qq && apt-get install -y -qq libgtest-dev libbenchmark-dev cmake g++ pkg-config >/dev/null
    fi
fi

export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
BUILD_DIR="$ROOT/build/dev"

# Builds the module in $BUILD_DIR and installs it into .venv, showing one line per compiled file;
# the arguments are more -C settings for scikit-build-core.
build_module() {
    (
        set -o pipefail
        "$PY" -m pip install --verbose --no-build-isolation . -C build-dir="$BUILD_DIR" "$@" 2>&1 |
            grep --line-buffered -E '^ *\[ *[0-9]+/[0-9]+\]|[Ee]rror|warning:|Successfully installed'
    )
}

# The module alone: what the demo needs.
build_demo() {
    echo "== building the module in $BUILD_DIR (a first build takes a few minutes; each line is one" \
        "compiled file)"
    build_module -C cmake.define.VORN_BUILD_TESTS=OFF -C cmake.define.VORN_BUILD_BENCH=OFF
}

# The module, the C++ tests, the native example and the benchmarks, in one CMake build.
build_all() {
    echo "== building the module, the C++ tests, the example and the benchmarks in $BUILD_DIR" \
        "(a first build takes several minutes; each line is one compiled file)"
    build_module -C cmake.define.VORN_BUILD_TESTS=ON -C cmake.define.VORN_BUILD_BENCH=ON
}
