#!/bin/sh
# Builds a fuzz target with libFuzzer, AddressSanitizer and UBSan (Debian's clang) and runs it for a
# bounded time:  fuzz/run.sh [seconds] [target]   (default 600, qasm_reader_fuzz)
# Targets: qasm_reader_fuzz (both OpenQASM readers, seeds in fuzz/corpus/) and circuit_bytes_fuzz
# (the byte form that pickling reads, seeds in fuzz/bytes_corpus/).
# Everything it makes goes to fuzz-out/<target>/ at the repository root: the binary, the growing
# corpus, and crash-*/oom-*/timeout-* files for anything it finds. The seed corpora are read only.
# The build defines FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION, which lowers the readers' bounds on
# qubits and gate expansion, and the byte form's allowance of idle qubits, so that legitimately
# large circuits do not trip the memory limit.
set -eu
seconds=${1:-600}
target=${2:-qasm_reader_fuzz}
root=$(cd "$(dirname "$0")/.." && pwd)
case "$target" in
    qasm_reader_fuzz) seeds="$root/fuzz/corpus"; dict="-dict=$root/fuzz/qasm.dict" ;;
    circuit_bytes_fuzz) seeds="$root/fuzz/bytes_corpus"; dict="" ;;
    *) echo "unknown target: $target (qasm_reader_fuzz or circuit_bytes_fuzz)" >&2; exit 2 ;;
esac
out="$root/fuzz-out/$target"
mkdir -p "$out/corpus"
${CXX:-clang++} -std=c++20 -O1 -g -fno-omit-frame-pointer -ffp-contract=off \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    -DFUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION \
    -I"$root/include" -I"$root/src" \
    "$root"/src/circuit/*.cc "$root"/src/noise/*.cc "$root"/src/qasm/*.cc "$root"/src/qasm/*/*.cc \
    "$root/fuzz/$target.cc" \
    -o "$out/$target"
cd "$out"
# $dict is empty or one argument.
# shellcheck disable=SC2086
exec "./$target" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=2048 -timeout=10 \
    $dict -artifact_prefix="$out/" -print_final_stats=1 \
    "$out/corpus" "$seeds"
