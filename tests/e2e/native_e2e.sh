#!/usr/bin/env bash
# End-to-end test of the real program: under Xvfb with openbox, WebKit's
# WebDriver starts it with --automation and the client checks the page, the
# IPC and the asset address.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${QIRO_BUILD_DIR:-build}
[[ "$build_dir" = /* ]] || build_dir="$root/$build_dir"
binary="$build_dir/qiro"
probe=0
if [[ ! -x "$binary" ]]; then
  binary="$build_dir/tests/webview/qiro_webview_probe"
  probe=1
fi
for tool in Xvfb openbox WebKitWebDriver node; do
  command -v "$tool" >/dev/null || { echo "native_e2e: $tool is missing" >&2; exit 1; }
done
[[ -x "$binary" ]] || { echo "native_e2e: $binary is not built" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A home of our own: the asset scope and the webview's data live there.
export HOME="$work/home"
export XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$HOME/미디어 파일"
asset="$HOME/미디어 파일/clip 100%.bin"
printf '\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09' >"$asset"

exec 3< <(Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp 2>"$work/xvfb.log")
pids+=($!)
read -r -t 20 display_number <&3 || { echo "native_e2e: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$display_number"
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)

port=$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close();})')
WebKitWebDriver --port="$port" >"$work/driver.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  curl -fs "http://127.0.0.1:$port/status" >/dev/null 2>&1 && break
  sleep 0.1
done

status=0
# The host's own checks that need a display.
if [[ -x "$build_dir/tests/webview/gtk_host_tests" ]]; then
  timeout 60 "$build_dir/tests/webview/gtk_host_tests" --gtest_brief=1 || status=$?
fi
# A normal start prints nothing.
"$binary" >"$work/start.out" 2>"$work/start.err" &
app=$!
sleep 3
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
if [[ -s "$work/start.out" || -s "$work/start.err" ]]; then
  echo "native_e2e: a normal start printed:" >&2
  cat "$work/start.out" "$work/start.err" >&2
  status=1
fi

QIRO_E2E_DRIVER="http://127.0.0.1:$port" QIRO_E2E_BINARY="$binary" QIRO_E2E_PROBE="$probe" QIRO_E2E_ASSET_FILE="$asset" \
  QIRO_E2E_ASSET_BYTES="00010203040506070809" \
  timeout 150 node "$root/tests/e2e/native_e2e_client.mjs" || status=$?
if ((status != 0)) && [[ -s "$work/driver.log" ]]; then
  echo "native_e2e failed ($status); WebDriver log:" >&2
  tail -n 40 "$work/driver.log" >&2
fi
exit "$status"
