#!/usr/bin/env bash
# One update_native_timeline from the page of the built program under Xvfb
# (through WebKitWebDriver) for 200, 2,000 and 20,000 clips. Prints means;
# asserts nothing. Needs a built program (QIRO_BUILD_DIR, default build), Xvfb,
# openbox, WebKitWebDriver, node and ffmpeg. QIRO_BENCH_RUNS sets the updates
# per figure (15).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib/x_session.sh"
x_session_name=timeline_update_bench
x_session_build_dir
x_session_require_tools Xvfb openbox WebKitWebDriver node ffmpeg
x_session_require_programs "$binary"
x_session_begin
x_session_start
cd "$root/ui"
QIRO_BENCH_DRIVER="http://127.0.0.1:$port" QIRO_BENCH_BINARY="$binary" node "$root/bench/project/timeline_update_bench.mjs"
