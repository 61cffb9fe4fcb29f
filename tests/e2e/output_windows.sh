#!/usr/bin/env bash
# End-to-end test of the projection output windows in the real program, under
# Xvfb with openbox: an output window opens full screen on its monitor, a
# second request reuses it, and closing the main window closes every output
# window and ends the program with status 0 and nothing on standard error.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib/x_session.sh"
x_session_name=output_windows
x_session_build_dir
x_session_require_tools Xvfb openbox WebKitWebDriver node xprop xwininfo
x_session_require_programs "$binary"

x_session_begin
x_session_start
x_session_write_wrapper "$binary"
x_session_run_client 150 "$root/tests/e2e/output_windows_client.mjs" \
  QIRO_E2E_BINARY="$work/qiro-wrapper" QIRO_E2E_WORK="$work"
