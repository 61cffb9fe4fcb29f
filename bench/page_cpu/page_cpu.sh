#!/usr/bin/env bash
# CPU of the editor's page and of each output window's page, paused and
# playing, with no output window and with the output button's windows open,
# engine off and on (see README.md). Usage: bench/page_cpu/page_cpu.sh [seconds per reading]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib/x_session.sh"
x_session_name=page_cpu
x_session_build_dir
x_session_require_tools Xvfb openbox WebKitWebDriver node ffmpeg
x_session_require_programs "$binary"

x_session_begin
clip="$HOME/Clips/pattern.mp4"
mkdir -p "$(dirname "$clip")"
ffmpeg -v error -y -f lavfi -i "testsrc2=s=960x540:r=30:d=20" -c:v libx264 -preset ultrafast -pix_fmt yuv420p "$clip"
x_session_start
x_session_write_wrapper "$binary"
x_session_run_client 900 "$root/bench/page_cpu/page_cpu.mjs" \
  QIRO_E2E_BINARY="$work/qiro-wrapper" QIRO_BENCH_CLIP="$clip" QIRO_BENCH_SECONDS="${1:-5}"
