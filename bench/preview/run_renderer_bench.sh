#!/usr/bin/env bash
# The preview renderer benchmark in Debian's Chromium, then in WebKitGTK (the
# built program under Xvfb through WebKitWebDriver; skipped with a note when
# the program or the tools are missing). QIRO_BENCH_FRAMES sets the frames per
# figure; QIRO_BENCH_PASSES=1 adds the split by pass at one surface.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
here="$root/bench/preview"
source "$root/tests/e2e/lib/x_session.sh"
x_session_name=renderer_bench
x_session_build_dir

echo "-- Chromium (SwiftShader):"
(cd "$root/ui" && node "$here/renderer_bench.mjs")

echo "-- WebKitGTK (the editor's webview):"
for tool in Xvfb openbox WebKitWebDriver; do
  command -v "$tool" >/dev/null || { echo "renderer_bench: $tool is missing; WebKitGTK skipped"; exit 0; }
done
[[ -x "$binary" ]] || { echo "renderer_bench: $binary is not built; WebKitGTK skipped"; exit 0; }
x_session_begin
x_session_start
cd "$root/ui"
QIRO_BENCH_DRIVER="http://127.0.0.1:$port" QIRO_BENCH_BINARY="$binary" node "$here/renderer_bench_webkit.mjs"
