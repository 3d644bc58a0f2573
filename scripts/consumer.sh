#!/usr/bin/env bash
# Builds and runs examples/consumer, a C++ project outside this build, against Vorn installed in
# three ways: a `cmake --install` prefix (found through CMAKE_PREFIX_PATH), the wheel installed in
# .venv (found through vorn.get_cmake_dir()), and the prefix again through pkg-config. Expects
# the build of scripts/env.sh's build_all (scripts/test.sh runs both).
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
CONSUMER="$ROOT/examples/consumer"
OUT="$ROOT/build/consumer"
PREFIX="$OUT/prefix"

# The wheel build keeps the standard layout in its own component, so no second build is needed.
rm -rf "$PREFIX"
cmake --install "$BUILD_DIR" --prefix "$PREFIX" --component sdk >/dev/null

# name, then the cmake arguments that find the package
build_and_run() {
    local name=$1
    shift
    echo "=== consumer against the $name"
    cmake -S "$CONSUMER" -B "$OUT/$name" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
    cmake --build "$OUT/$name" >/dev/null
    "$OUT/$name/vorn_consumer" >"$OUT/$name.log"
    tail -n 1 "$OUT/$name.log"
}

build_and_run install-prefix -DCMAKE_PREFIX_PATH="$PREFIX"
build_and_run wheel -DVorn_DIR="$("$PY" -c 'import vorn; print(vorn.get_cmake_dir())')"

if command -v pkg-config >/dev/null; then
    echo "=== consumer through pkg-config"
    # python-3.13-embed.pc, which vorn.pc requires, lives in the interpreter's own folder.
    python_pc=$("$PY" -c 'import sysconfig; print(sysconfig.get_config_var("LIBPC"))')
    export PKG_CONFIG_PATH="$(dirname "$(find "$PREFIX" -name vorn.pc)"):$python_pc"
    python_libdir=$(pkg-config --variable=libdir python-3.13-embed)
    # shellcheck disable=SC2046  # the flags are meant to split
    g++ -std=c++20 -Wall -Wextra -O1 "$CONSUMER/main.cc" -o "$OUT/pkg-config-consumer" \
        $(pkg-config --cflags --libs vorn) -Wl,-rpath,"$python_libdir"
    "$OUT/pkg-config-consumer" >"$OUT/pkg-config.log"
    tail -n 1 "$OUT/pkg-config.log"
else
    echo "=== pkg-config not installed: consumer through pkg-config skipped"
fi
