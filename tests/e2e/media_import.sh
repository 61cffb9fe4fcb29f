#!/usr/bin/env bash
# Media import in the real program under Xvfb: a clip made now is chosen by
# its path in the desktop's own open dialog, placed on a surface, and its
# proxy and HAP version appear on its card in the media panel.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib/x_session.sh"
x_session_name=media_import
x_session_build_dir
x_session_require_tools Xvfb openbox WebKitWebDriver node xdotool xwininfo xclip ffmpeg
x_session_require_programs "$binary"

x_session_begin
x_session_file_chooser
clip="$HOME/Clips/launch clip.mp4"
mkdir -p "$(dirname "$clip")"
# Taller than 240 lines, so the editor wants proxies of it.
ffmpeg -v error -y -f lavfi -i "testsrc=size=640x360:rate=30:duration=2" -c:v libx264 -preset ultrafast -pix_fmt yuv420p "$clip"
x_session_start

x_session_run_client 300 "$root/tests/e2e/media_import_client.mjs" \
  QIRO_E2E_BINARY="$binary" QIRO_E2E_CLIP="$clip" QIRO_E2E_DATA="$XDG_DATA_HOME/com.qiro.app"
