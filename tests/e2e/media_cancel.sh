#!/usr/bin/env bash
# Cancelling proxy and HAP work in the real program under Xvfb: a long clip
# is imported and placed on a surface, and each Cancel stops the ffmpeg it
# started (no child left running, no file left in its cache), the proxies
# are held until Resume, and Resume runs them again.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib/x_session.sh"
x_session_name=media_cancel
x_session_build_dir
x_session_require_tools Xvfb openbox WebKitWebDriver node xdotool xwininfo xclip ffmpeg ps
x_session_require_programs "$binary"

x_session_begin
x_session_file_chooser
# Long and large, so that each encode runs for a while.
clip="$HOME/Clips/long take.mp4"
mkdir -p "$(dirname "$clip")"
ffmpeg -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=90" -c:v libx264 -preset ultrafast -pix_fmt yuv420p "$clip"
x_session_start

x_session_run_client 600 "$root/tests/e2e/media_cancel_client.mjs" \
  QIRO_E2E_BINARY="$binary" QIRO_E2E_CLIP="$clip" QIRO_E2E_DATA="$XDG_DATA_HOME/com.qiro.app" \
  QIRO_E2E_SCREENSHOTS="${QIRO_E2E_SCREENSHOTS:-}"
