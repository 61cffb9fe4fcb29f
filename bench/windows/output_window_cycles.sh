#!/usr/bin/env bash
# The built program under Xvfb: output windows opened and closed, memory per
# cycle printed (see README.md). Usage: bench/windows/output_window_cycles.sh
# [cycles] [renderer: 0|1] [ms open]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/e2e/lib/x_session.sh"
x_session_name=output_window_cycles
x_session_build_dir
x_session_require_tools Xvfb openbox WebKitWebDriver node
x_session_require_programs "$binary"

x_session_begin
x_session_start
x_session_write_wrapper "$binary"
x_session_run_client 3600 "$root/bench/windows/output_window_cycles.mjs" \
  QIRO_E2E_BINARY="$work/qiro-wrapper" CYCLES="${1:-100}" RENDERER="${2:-1}" DWELL_MS="${3:-1500}"
