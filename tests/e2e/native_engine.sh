#!/usr/bin/env bash
# End-to-end test of the native engine in the real program, under Xvfb with
# openbox: an output window opened hidden, a renderer on it, timeline states
# sent through the real IPC, and the window's pixels read back from the
# screen. Then the GPU layer's X stress test on the same display.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib/x_session.sh"
x_session_name=native_engine
x_session_build_dir
stress="$build_dir/tests/engine/engine_x11_tests"
x_session_require_tools Xvfb openbox WebKitWebDriver node ffmpeg xwininfo
x_session_require_programs "$binary" "$stress"

x_session_begin
x_session_start

# A solid red HAP clip, 2 s at 30 fps.
clip="$work/red-hap.mov"
ffmpeg -hide_banner -loglevel error -f lavfi -i color=c=red:s=320x180:r=30:d=2 -c:v hap "$clip"

x_session_write_wrapper "$binary"

status=0
x_session_run_client 180 "$root/tests/e2e/native_engine_client.mjs" \
  QIRO_E2E_BINARY="$work/qiro-wrapper" QIRO_E2E_WORK="$work" QIRO_E2E_CLIP="$clip" || status=$?

# Output windows opened and closed while the loop renders at full rate.
timeout 120 "$stress" --gtest_brief=1 || status=1
exit "$status"
