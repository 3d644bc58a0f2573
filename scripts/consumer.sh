#!/usr/bin/env bash
# Builds and runs examples/consumer, a C++ project outside this build, against Vorn installed in
# three ways: a `cmake --install` prefix (found through CMAKE_PREFIX_PATH), the wheel installed in
# .venv (found through vorn.get_cmake_dir()), and the prefix again through pkg-config. Expects
# the build of scripts/env.sh's build_all (scripts/test.sh runs both).
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"
CONSUMER="$ROOT/examples/consumer"
OUT="$ROOT/build/consumer"
PREFIX="$OUT/prefix"

# Runs a command with its output in a log file, shown only when the command fails.
quietly() {
    local log=$1
    shift
    if ! "$@" >"$log" 2>&1; then
        cat "$log"
        echo "failed: $*" >&2
        return 1
    fi
}

# name, then the cmake arguments that find the package
build_and_run() {
    local name=$1
    shift
    echo "=== consumer against the $name"
    quietly "$OUT/$name.log" cmake -S "$CONSUMER" -B "$OUT/$name" -DCMAKE_BUILD_TYPE=Release "$@"
    quietly "$OUT/$name.log" cmake --build "$OUT/$name"
    quietly "$OUT/$name.log" "$OUT/$name/vorn_consumer"
    tail -n 1 "$OUT/$name.log"
}

# The wheel build keeps the standard layout in its own component, so no second build is needed.
rm -rf "$PREFIX"
mkdir -p "$OUT"
quietly "$OUT/install.log" cmake --install "$BUILD_DIR" --prefix "$PREFIX" --component sdk

# vorn/vorn.h is the one include a program needs: it compiles alone and brings every installed
# public header.
echo "=== vorn/vorn.h alone, with every public header"
echo '#include "vorn/vorn.h"' >"$OUT/vorn_h_alone.cc"
quietly "$OUT/vorn_h.log" g++ -std=c++20 -Wall -Wextra -Werror -fsyntax-only -I"$PREFIX/include" \
    "$OUT/vorn_h_alone.cc"
included=$(g++ -std=c++20 -MM -I"$PREFIX/include" "$OUT/vorn_h_alone.cc")
for header in "$PREFIX"/include/vorn/*.h; do
    if [[ "$included" != *"$header"* ]]; then
        echo "vorn/vorn.h does not include vorn/$(basename "$header")" >&2
        exit 1
    fi
done
echo "vorn/vorn.h includes all $(ls "$PREFIX"/include/vorn/*.h | wc -l) headers"

build_and_run install-prefix -DCMAKE_PREFIX_PATH="$PREFIX"
build_and_run wheel -DVorn_DIR="$("$PY" -c 'import vorn; print(vorn.get_cmake_dir())')"

if command -v pkg-config >/dev/null; then
    echo "=== consumer through pkg-config"
    # python-3.13-embed.pc, which vorn.pc requires, lives in the interpreter's own folder.
    python_pc=$("$PY" -c 'import sysconfig; print(sysconfig.get_config_var("LIBPC"))')
    export PKG_CONFIG_PATH="$(dirname "$(find "$PREFIX" -name vorn.pc)"):$python_pc"
    # vorn.pc gives both run paths, the shared object's and libpython's: nothing is added here.
    flags=$(pkg-config --cflags --libs vorn)
    # shellcheck disable=SC2086  # the flags are meant to split
    quietly "$OUT/pkg-config.log" g++ -std=c++20 -Wall -Wextra -O1 "$CONSUMER/main.cc" \
        -o "$OUT/pkg-config-consumer" $flags
    quietly "$OUT/pkg-config.log" "$OUT/pkg-config-consumer"
    tail -n 1 "$OUT/pkg-config.log"
else
    echo "=== pkg-config not installed: consumer through pkg-config skipped"
fi
