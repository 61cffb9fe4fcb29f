#!/usr/bin/env bash
# Which road the output windows take, in the real program under Xvfb: a show
# whose one surface holds a clip with a HAP version plays natively though
# another sequence, on no surface, holds a clip whose file is missing; with
# that clip on the shown sequence the outputs list names it and says why.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib/x_session.sh"
x_session_name=native_road
x_session_build_dir
x_session_require_tools Xvfb openbox WebKitWebDriver node xdotool xwininfo xclip ffmpeg
x_session_require_programs "$binary"

x_session_begin
x_session_file_chooser
mkdir -p "$HOME/Clips" "$HOME/shows"
ffmpeg -v error -y -f lavfi -i "color=c=red:s=960x540:r=30:d=10" -c:v libx264 -preset ultrafast -pix_fmt yuv420p "$HOME/Clips/red.mp4"
x_session_start
x_session_write_wrapper "$binary"

x_session_run_client 600 "$root/tests/e2e/native_road_client.mjs" \
  QIRO_E2E_BINARY="$work/qiro-wrapper" QIRO_E2E_CLIP="$HOME/Clips/red.mp4" QIRO_E2E_SHOWS="$HOME/shows"
