#!/usr/bin/env bash
# The pages of the real program, under Xvfb with openbox, when their web
# processes die: the editor's page is loaded again with the project it last
# saved (an unsaved edit is gone, and a message says so) and answers clicks;
# an output window's page is loaded again and asks the editor for the show.
# QIRO_E2E_SCREENSHOTS names a folder for pictures of both.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib/x_session.sh"
x_session_name=page_restart
x_session_build_dir
x_session_require_tools Xvfb openbox WebKitWebDriver node xdotool xwininfo xprop xclip
x_session_require_programs "$binary"

x_session_begin
x_session_file_chooser
mkdir -p "$HOME/shows"
cp "$root/tests/fixtures/editor/hand_made.qiro" "$HOME/shows/hand made.qiro"
x_session_start
x_session_write_wrapper "$binary"
x_session_run_client 600 "$root/tests/e2e/page_restart_client.mjs" \
  QIRO_E2E_BINARY="$work/qiro-wrapper" QIRO_E2E_WORK="$work" QIRO_E2E_SHOWS="$HOME/shows" \
  QIRO_E2E_SCREENSHOTS="${QIRO_E2E_SCREENSHOTS:-}"
