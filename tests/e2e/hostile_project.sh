#!/usr/bin/env bash
# A project file that asks too much of the engine, opened in the real program
# under Xvfb: an image that says it is 65535 x 65535, a particle clip at the
# inspector's limits (1000 a second, 60 s lifetime, size 512, soft) and a
# video whose path is a FIFO nobody writes, beside a plain video. The editor
# tells the user about each, the plain video plays at the loop's rate, and
# the program quits within 5 s leaving no ffmpeg behind.
# QIRO_E2E_SCREENSHOTS names a folder for pictures of the banner.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib/x_session.sh"
x_session_name=hostile_project
x_session_build_dir
x_session_require_tools Xvfb openbox WebKitWebDriver node xdotool xwininfo xclip ffmpeg python3
x_session_require_programs "$binary"

x_session_begin
x_session_file_chooser
shows="$HOME/shows"
mkdir -p "$shows"
ffmpeg -v error -y -f lavfi -i "testsrc2=s=640x360:r=30:d=120" -c:v libx264 -preset ultrafast -pix_fmt yuv420p "$shows/plain.mp4"
ffmpeg -v error -y -f lavfi -i "color=c=orange:s=64x64" -frames:v 1 "$shows/huge.png"
mkfifo "$shows/stuck.mp4"
python3 "$root/tests/e2e/lib/hostile_project.py" "$shows" >"$shows/hostile.qiro"
x_session_start
x_session_write_wrapper "$binary"
# Every video through an ffmpeg child, so that quitting has children to end
# (WebDriver starts the program without this script's environment).
sed -i '1a export QIRO_NATIVE_DECODER=cli' "$work/qiro-wrapper"
x_session_run_client 600 "$root/tests/e2e/hostile_project_client.mjs" \
  QIRO_E2E_BINARY="$work/qiro-wrapper" QIRO_E2E_WORK="$work" QIRO_E2E_SHOWS="$shows" \
  QIRO_E2E_SCREENSHOTS="${QIRO_E2E_SCREENSHOTS:-}"
