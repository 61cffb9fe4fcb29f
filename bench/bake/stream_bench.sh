#!/usr/bin/env bash
# Streaming bake throughput at 1920 x 1080 through the real IPC path (page ->
# native -> ffmpeg) against ffmpeg encoding the same raw RGBA frames from a
# file with the same options, in one run. Prints the ratio; asserts nothing.
# Needs a built program (QIRO_BUILD_DIR, default build), Xvfb, openbox,
# WebKitWebDriver, node and ffmpeg. QIRO_BENCH_FRAMES sets the frame count.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib/x_session.sh"
x_session_name=stream_bench
x_session_build_dir
x_session_require_tools Xvfb openbox WebKitWebDriver node ffmpeg
x_session_require_programs "$binary"

x_session_begin
# Frames live in memory-backed scratch, outside the session's work folder.
scratch=$(mktemp -d "${QIRO_BENCH_SCRATCH:-/dev/shm}/qiro-bake-bench-XXXXXX")
trap 'x_session_cleanup; rm -rf "$scratch"' EXIT
x_session_start

QIRO_BENCH_DRIVER="http://127.0.0.1:$port" QIRO_BENCH_BINARY="$binary" QIRO_BENCH_SCRATCH_DIR="$scratch" \
  node "$root/bench/bake/stream_bench.mjs"
