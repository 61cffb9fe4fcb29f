#!/usr/bin/env bash
# End-to-end test of the real program: under Xvfb with openbox, WebKit's
# WebDriver starts it with --automation and the client checks the page, the
# IPC and the asset address; then the layer's probe program for native events.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib/x_session.sh"
x_session_name=native_e2e
x_session_build_dir
probe="$build_dir/tests/webview/qiro_webview_probe"
host_tests="$build_dir/tests/webview/gtk_host_tests"
guard_tests="$build_dir/tests/webview/x_error_guard_tests"
x_session_require_tools Xvfb openbox WebKitWebDriver node xdotool
x_session_require_programs "$binary" "$probe" "$host_tests" "$guard_tests"

x_session_begin
mkdir -p "$HOME/미디어 파일"
asset="$HOME/미디어 파일/clip 100%.bin"
printf '\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09' >"$asset"
# A video the page's media player seeks through the asset address.
video="$HOME/미디어 파일/seek test.mp4"
ffmpeg -v error -f lavfi -i testsrc=size=160x120:rate=30:duration=4 -c:v libx264 -preset ultrafast \
  -pix_fmt yuv420p -g 15 -movflags +faststart "$video"

x_session_start

status=0
# The host's own checks that need a display (they skip in CTest).
timeout 60 "$host_tests" --gtest_brief=1 || status=$?
timeout 60 "$guard_tests" --gtest_brief=1 || status=$?
# A normal start prints nothing: looked at once its window is up and the
# page in it has painted (the screen holds still).
"$binary" >"$work/start.out" 2>"$work/start.err" &
app=$!
# xdotool exits on an X error when a window goes while it searches (the
# program's start makes and drops windows), so a failed search is asked again.
if ! timeout 120 sh -c "until xdotool search --onlyvisible --name '^QIRO\$' >/dev/null 2>&1; do sleep 0.2; done" ||
  ! timeout 120 node -e 'import(process.argv[1]).then(async (m) => process.exit((await m.screen_settled({ timeoutMs: 60000 })) ? 0 : 1))' \
    "$root/tests/e2e/lib/x_screen.mjs"; then
  echo "native_e2e: the program's window did not come up and settle" >&2
  status=1
fi
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
if [[ -s "$work/start.out" || -s "$work/start.err" ]]; then
  echo "native_e2e: a normal start printed:" >&2
  cat "$work/start.out" "$work/start.err" >&2
  status=1
fi

x_session_run_client 150 "$root/tests/e2e/native_e2e_client.mjs" \
  QIRO_E2E_BINARY="$binary" QIRO_E2E_PROBE_BINARY="$probe" QIRO_E2E_ASSET_FILE="$asset" \
  QIRO_E2E_VIDEO_FILE="$video" QIRO_E2E_ASSET_BYTES="00010203040506070809" || status=$?
exit "$status"
