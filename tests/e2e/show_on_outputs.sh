#!/usr/bin/env bash
# The show on the output windows in the real program under Xvfb, as a user
# plays it: a clip that shows its frame number (in bars and in digits) is
# imported through the desktop's open dialog and put on a surface; with the
# engine on (once its HAP version is made) and then off, the output window
# follows play, a seek while playing, pause and a move of the clip; then
# Cache All bakes two outputs while every core is kept busy, and every frame
# of both MP4s shows its own number.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib/x_session.sh"
x_session_name=show_on_outputs
x_session_build_dir
x_session_require_tools Xvfb openbox WebKitWebDriver node xdotool xwininfo xclip ffmpeg ffprobe fc-match
x_session_require_programs "$binary"

x_session_begin
x_session_file_chooser
clip="$HOME/Clips/counter.mp4"
mkdir -p "$(dirname "$clip")"
# 15 s at 30 fps: playback must not reach its end (where it stops) before
# the seek while playing, however slowly the checks before it ran on a busy
# machine. The top 40 % holds the frame number in 9 bars, bit 0 on the left
# (white for 1, black for 0); below it, on blue, the number itself.
font=$(fc-match -f '%{file}' sans)
ffmpeg -v error -y -f lavfi -i "color=c=black:s=960x540:r=30:d=15,format=yuv420p,geq=lum='if(lt(Y\,H*0.4)\,16+219*mod(floor(N/pow(2\,floor(X*9/W)))\,2)\,60)':cb='if(lt(Y\,H*0.4)\,128\,190)':cr='if(lt(Y\,H*0.4)\,128\,110)',drawtext=fontfile=$font:text='%{frame_num}':fontsize=150:fontcolor=yellow:x=(w-tw)/2:y=h*0.55" \
  -c:v libx264 -preset ultrafast -g 30 -pix_fmt yuv420p "$clip"
x_session_start
x_session_write_wrapper "$binary"

x_session_run_client 600 "$root/tests/e2e/show_on_outputs_client.mjs" \
  QIRO_E2E_BINARY="$work/qiro-wrapper" QIRO_E2E_WORK="$work" QIRO_E2E_CLIP="$clip"
