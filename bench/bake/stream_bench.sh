#!/usr/bin/env bash
# Streaming bake throughput at 1920 x 1080 through the real IPC path (page ->
# native -> ffmpeg) against ffmpeg encoding the same raw RGBA frames from a
# file with the same options, in one run. Prints the ratio; asserts nothing.
# Needs a built program (QIRO_BUILD_DIR, default build), Xvfb, openbox,
# WebKitWebDriver, node and ffmpeg. QIRO_BENCH_FRAMES sets the frame count.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build_dir=${QIRO_BUILD_DIR:-build}
[[ "$build_dir" = /* ]] || build_dir="$root/$build_dir"
binary="$build_dir/qiro"
for tool in Xvfb openbox WebKitWebDriver node ffmpeg; do
  command -v "$tool" >/dev/null || { echo "stream_bench: $tool is missing" >&2; exit 1; }
done
[[ -x "$binary" ]] || { echo "stream_bench: $binary is not built" >&2; exit 1; }

work=$(mktemp -d)
scratch=$(mktemp -d "${QIRO_BENCH_SCRATCH:-/dev/shm}/qiro-bake-bench-XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work" "$scratch"
}
trap cleanup EXIT

export HOME="$work/home"
export XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$HOME"

exec 3< <(Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp 2>"$work/xvfb.log")
pids+=($!)
read -r -t 20 display_number <&3 || { echo "stream_bench: Xvfb did not start" >&2; exit 1; }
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

QIRO_BENCH_DRIVER="http://127.0.0.1:$port" QIRO_BENCH_BINARY="$binary" QIRO_BENCH_SCRATCH_DIR="$scratch" \
  node "$root/bench/bake/stream_bench.mjs"
