#!/usr/bin/env bash
# The editor's project files in the real program, under Xvfb with openbox:
# a hand-made ".qiro" file is opened through the real GTK open dialog
# (driven with xdotool), edited, saved, reopened and found edited; Save As
# through the real save dialog with a bare name writes "name.qiro".
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib/x_session.sh"
x_session_name=editor_files
x_session_build_dir
x_session_require_tools Xvfb openbox WebKitWebDriver node xdotool xwininfo xclip
x_session_require_programs "$binary"

x_session_begin
x_session_file_chooser
mkdir -p "$HOME/shows"
cp "$root/tests/fixtures/editor/hand_made.qiro" "$HOME/shows/hand made.qiro"
x_session_start

x_session_run_client 420 "$root/tests/e2e/editor_files_client.mjs" \
  QIRO_E2E_BINARY="$binary" QIRO_E2E_SHOWS="$HOME/shows"
