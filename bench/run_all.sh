#!/usr/bin/env bash
# Builds the benchmarks and runs every one in turn with its README's
# command, the machine's load printed before each. Meant for a quiet
# machine; the figures go into each area's README.
# Usage: bench/run_all.sh [area...]   (areas: decoders compositor engine
# bake native-bake bake-psnr bake-ipc project timeline-update timeline stage preview audio
# windows page_cpu show_sync media_tools;
# default all). QIRO_BUILD_DIR as for the build (default build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build_dir=${QIRO_BUILD_DIR:-build}
areas=("$@")
((${#areas[@]})) || areas=(decoders compositor engine bake native-bake bake-psnr bake-ipc project timeline-update timeline stage preview audio windows page_cpu show_sync media_tools)

targets=(decoder_bench compositor_bench engine_bench particle_bench native_stream_bench native_bake_bench bake_psnr_bench timeline_read_bench qiro)
[[ -f "$build_dir/build.ninja" ]] && grep -q media_tools_bench "$build_dir/build.ninja" && targets+=(media_tools_bench)
cmake --build "$build_dir" --target "${targets[@]}"

scratch=/dev/shm
[[ -d "$scratch" && -w "$scratch" ]] || scratch=${TMPDIR:-/tmp}

for area in "${areas[@]}"; do
  echo
  echo "=== $area, $(uptime)"
  case "$area" in
    decoders) "$build_dir/bench/decoders/decoder_bench" ;;
    compositor) "$build_dir/bench/compositor/compositor_bench" ;;
    engine)
      "$build_dir/bench/engine/engine_bench"
      "$build_dir/bench/engine/particle_bench"
      ;;
    bake) "$build_dir/bench/bake/native_stream_bench" 120 "$scratch" 5 ;;
    native-bake) "$build_dir/bench/bake/native_bake_bench" ;;
    bake-psnr) "$build_dir/bench/bake/bake_psnr_bench" ;;
    bake-ipc) QIRO_BUILD_DIR="$build_dir" bench/bake/stream_bench.sh ;;
    project) bench/project/run_store_bench.sh ;;
    timeline-update)
      QIRO_BUILD_DIR="$build_dir" bench/project/run_timeline_update_bench.sh
      "$build_dir/bench/project/timeline_read_bench"
      ;;
    timeline) bench/timeline/run_drag_bench.sh ;;
    stage) bench/stage/run_corner_drag_bench.sh ;;
    preview) bench/preview/run_renderer_bench.sh ;;
    audio) bench/audio/run_audio_sync_bench.sh ;;
    windows) QIRO_BUILD_DIR="$build_dir" bench/windows/output_window_cycles.sh 100 1 1500 ;;
    page_cpu) QIRO_BUILD_DIR="$build_dir" bench/page_cpu/page_cpu.sh 5 ;;
    show_sync) QIRO_BUILD_DIR="$build_dir" bench/show_sync/show_sync.sh 60 ;;
    media_tools)
      if [[ -x "$build_dir/bench/media_tools/media_tools_bench" ]]; then
        "$build_dir/bench/media_tools/media_tools_bench"
      else
        echo "media_tools_bench is not built (needs Google Benchmark, libbenchmark-dev)"
      fi
      ;;
    *) echo "run_all: no benchmark area '$area'" >&2; exit 2 ;;
  esac
done
echo
echo "=== done, $(uptime)"
