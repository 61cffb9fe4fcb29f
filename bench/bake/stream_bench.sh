#!/usr/bin/env bash
# Script-road bake throughput at 1920 x 1080 through the real program (page
# -> IPC -> ffmpeg, as RGBA and as the page's 4:2:0 layout) against ffmpeg
# encoding the same raw RGBA frames from a file with the same options, in one
# run; then the native road's figure (native_bake_bench) beside it. Prints
# the ratios; asserts nothing. Needs a built program and benchmarks
# (QIRO_BUILD_DIR, default build), Xvfb, openbox, WebKitWebDriver, node and
# ffmpeg. QIRO_BENCH_FRAMES sets the frame count.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib/x_session.sh"
x_session_name=stream_bench
x_session_build_dir
native_bench="$build_dir/bench/bake/native_bake_bench"
x_session_require_tools Xvfb openbox WebKitWebDriver node ffmpeg
x_session_require_programs "$binary"

x_session_begin
# Frames live in memory-backed scratch, outside the session's work folder.
scratch=$(mktemp -d "${QIRO_BENCH_SCRATCH:-/dev/shm}/qiro-bake-bench-XXXXXX")
trap 'x_session_cleanup; rm -rf "$scratch"' EXIT
x_session_start

QIRO_BENCH_DRIVER="http://127.0.0.1:$port" QIRO_BENCH_BINARY="$binary" QIRO_BENCH_SCRATCH_DIR="$scratch" \
  node "$root/bench/bake/stream_bench.mjs"

echo "-- the native road beside it:"
if [[ -x "$native_bench" ]]; then
  "$native_bench"
else
  echo "stream_bench: $native_bench is not built (cmake --build $build_dir --target native_bake_bench)"
fi
