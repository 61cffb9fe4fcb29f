#!/usr/bin/env bash
# Media kept outside the home folder (a second drive, a USB disk) in the real
# program under Xvfb: a clip and an image chosen in the desktop's open dialog
# from a folder outside $HOME get their thumbnails, the clip plays in the
# source viewer, a file beside them stays refused, and after the project is
# saved and opened again in a new run the image and the clip still load.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib/x_session.sh"
x_session_name=media_outside_home
x_session_build_dir
x_session_require_tools Xvfb openbox WebKitWebDriver node xdotool xwininfo xclip ffmpeg
x_session_require_programs "$binary"

x_session_begin
x_session_file_chooser
# $work lies beside the session's home, not in it: outside the configured scope.
usb="$work/usb/Show Media"
mkdir -p "$usb"
ffmpeg -v error -y -f lavfi -i "testsrc=size=320x180:rate=30:duration=6" -c:v libx264 -preset ultrafast -pix_fmt yuv420p "$usb/clip.mp4"
ffmpeg -v error -y -f lavfi -i "testsrc=size=160x90:rate=1" -frames:v 1 "$usb/still.png"
cp "$usb/still.png" "$usb/beside.png"
x_session_start

x_session_run_client 600 "$root/tests/e2e/media_outside_home_client.mjs" \
  QIRO_E2E_BINARY="$binary" QIRO_E2E_MEDIA="$usb" QIRO_E2E_PROJECT="$work/usb/outside show.qiro" \
  QIRO_E2E_SCREENSHOTS="${QIRO_E2E_SCREENSHOTS:-}"
