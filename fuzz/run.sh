#!/bin/sh
# Builds the OpenQASM reader fuzz target with libFuzzer, AddressSanitizer and UBSan (Debian's clang)
# and runs it for a bounded time:  fuzz/run.sh [seconds]   (default 600)
# Everything it makes goes to fuzz-out/ at the repository root: the binary, the growing corpus, and
# crash-*/oom-*/timeout-* files for anything it finds. The seed corpus in fuzz/corpus/ is read only.
# The build defines FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION, which lowers the reader's bounds on
# qubits and gate expansion so that legitimately large circuits do not trip the memory limit.
set -eu
seconds=${1:-600}
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/fuzz-out"
mkdir -p "$out/corpus"
${CXX:-clang++} -std=c++20 -O1 -g -fno-omit-frame-pointer -ffp-contract=off \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -DFUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION \
    -I"$root/include" -I"$root/src" \
    "$root"/src/circuit/*.cc "$root"/src/qasm/*.cc "$root"/src/qasm/*/*.cc "$root/fuzz/qasm_reader_fuzz.cc" \
    -o "$out/qasm_reader_fuzz"
cd "$out"
exec ./qasm_reader_fuzz -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=2048 -timeout=10 \
    -dict="$root/fuzz/qasm.dict" -artifact_prefix="$out/" -print_final_stats=1 \
    "$out/corpus" "$root/fuzz/corpus"
