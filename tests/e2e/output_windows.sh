#!/usr/bin/env bash
# End-to-end test of the projection output windows in the real program, under
# Xvfb with openbox: an output window opens full screen on its monitor, a
# second request reuses it, and closing the main window closes every output
# window and ends the program with status 0 and nothing on standard error.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${QIRO_BUILD_DIR:-build}
[[ "$build_dir" = /* ]] || build_dir="$root/$build_dir"
binary="$build_dir/qiro"
for tool in Xvfb openbox WebKitWebDriver node xprop xwininfo; do
  command -v "$tool" >/dev/null || { echo "output_windows: $tool is missing" >&2; exit 1; }
done
[[ -x "$binary" ]] || { echo "output_windows: $binary is not built" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  # WebKit's helper processes outlive the program by a moment and may still
  # write into the home folder.
  for _ in 1 2 3 4 5; do rm -rf "$work" 2>/dev/null && break; sleep 1; done
}
trap cleanup EXIT

export HOME="$work/home"
export XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$HOME"

exec 3< <(Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp 2>"$work/xvfb.log")
pids+=($!)
read -r -t 20 display_number <&3 || { echo "output_windows: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display_number"
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)

# WebDriver starts the program through this wrapper, which keeps what the
# program prints on standard error and its exit status.
cat >"$work/qiro-wrapper" <<WRAPPER
#!/bin/sh
"$binary" "\$@" >"$work/qiro.out" 2>"$work/qiro.err"
echo \$? >"$work/qiro.status"
WRAPPER
chmod +x "$work/qiro-wrapper"

port=$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close();})')
WebKitWebDriver --port="$port" >"$work/driver.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  curl -fs "http://127.0.0.1:$port/status" >/dev/null 2>&1 && break
  sleep 0.1
done

status=0
# The X error guard needs a display of its own.
timeout 60 "$build_dir/tests/windows/windows_x11_tests" --gtest_brief=1 || status=$?
QIRO_E2E_DRIVER="http://127.0.0.1:$port" QIRO_E2E_BINARY="$work/qiro-wrapper" QIRO_E2E_WORK="$work" \
  timeout 150 node "$root/tests/e2e/output_windows_client.mjs" || status=1
if ((status != 0)); then
  echo "output_windows failed ($status); program output:" >&2
  cat "$work/qiro.out" "$work/qiro.err" >&2 2>/dev/null || true
  tail -n 20 "$work/driver.log" >&2
fi
exit "$status"
