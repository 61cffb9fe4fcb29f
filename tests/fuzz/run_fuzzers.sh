#!/usr/bin/env bash
# Builds the fuzz targets with clang and sanitizers and runs each for a while
# over the JSON fixtures. Usage: tests/fuzz/run_fuzzers.sh BUILD_DIR SECONDS
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${1:?build folder}
seconds=${2:?seconds per target}
cd "$root"

if [[ ! -f "$build_dir/build.ninja" ]]; then
  # Every library is instrumented for coverage; the targets link libFuzzer.
  CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
    >/dev/null
fi
cmake --build "$build_dir" --target record_reader_fuzz arg_reader_fuzz

seeds=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$seeds" "$work"' EXIT
find tests/fixtures -name '*.json' -exec cp {} "$seeds/" \;
for target in record_reader_fuzz arg_reader_fuzz; do
  echo "-- $target for ${seconds} s"
  mkdir -p "$work/$target"
  # New inputs go to the first folder; the seeds stay as they are. The log is
  # shown whole only when the target fails; a failing input is kept in the
  # build folder.
  if ! ASAN_OPTIONS=detect_leaks=1 "$build_dir/tests/fuzz/$target" -max_total_time="$seconds" -max_len=16384 \
      -artifact_prefix="$build_dir/tests/fuzz/$target-" "$work/$target" "$seeds" >"$work/$target.log" 2>&1; then
    cat "$work/$target.log"
    exit 1
  fi
  grep -E '^Done [0-9]+ runs' "$work/$target.log"
done
