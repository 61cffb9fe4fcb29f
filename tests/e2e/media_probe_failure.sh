#!/usr/bin/env bash
# Media import in the real program under Xvfb with an ffprobe that runs but
# fails on every file: the clip chosen in the desktop's open dialog still
# becomes a card, read by the webview, and the media panel says once that
# ffprobe failed. Screenshots stay in QIRO_SCREENSHOT_DIR (default: a folder
# under the temporary folder).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib/x_session.sh"
x_session_name=media_probe_failure
x_session_build_dir
x_session_require_tools Xvfb openbox WebKitWebDriver node xdotool xwininfo xclip ffmpeg xdpyinfo
x_session_require_programs "$binary"

x_session_begin
x_session_file_chooser
clip="$HOME/Clips/launch clip.mp4"
mkdir -p "$(dirname "$clip")"
ffmpeg -v error -y -f lavfi -i "testsrc=size=640x360:rate=30:duration=2" -c:v libx264 -preset ultrafast -pix_fmt yuv420p "$clip"
# Found before the system's on PATH: answers its version, fails on files.
cat >"$work/bin/ffprobe" <<'PROBE'
#!/bin/sh
[ "$1" = "-version" ] && { echo "ffprobe version 6.0"; exit 0; }
echo "ffprobe: error while loading shared libraries: libavdevice.so.60" >&2
exit 127
PROBE
chmod +x "$work/bin/ffprobe"
x_session_start
screenshots=${QIRO_SCREENSHOT_DIR:-${TMPDIR:-/tmp}/qiro-media-probe-failure-screenshots}
mkdir -p "$screenshots"
x_session_run_client 300 "$root/tests/e2e/media_probe_failure_client.mjs" \
  QIRO_E2E_BINARY="$binary" QIRO_E2E_CLIP="$clip" QIRO_SCREENSHOT_DIR="$screenshots"
echo "# screenshots in $screenshots"
