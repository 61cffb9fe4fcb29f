#!/usr/bin/env bash
# Sets up, builds and runs every test: native (CTest), front end (its
# layers and Vitest), and the end-to-end tests in a real browser and in the
# real program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/setup.sh" --with-test-tools
source "$root/scripts/node_path.sh"
build_dir=${QIRO_BUILD_DIR:-build}
# The set-up built the program alone; the tests and benchmarks come here.
cmake --build "$build_dir" -j "$(nproc)"

echo "== native tests"
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"

echo "== GPU layer and compositor tests under AddressSanitizer"
asan_dir="$build_dir-asan"
if [[ ! -f "$asan_dir/build.ninja" ]]; then
  cmake -S . -B "$asan_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="-fsanitize=address -fno-omit-frame-pointer" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address" >/dev/null
fi
cmake --build "$asan_dir" --target gpu_tests compositor_tests
# Leak checks stay off: Mesa unloads libLLVM before LeakSanitizer runs, so
# llvmpipe's own allocations cannot be told apart from ours.
ASAN_OPTIONS=detect_leaks=0 ctest --test-dir "$asan_dir" --output-on-failure -j "$(nproc)" -R '^(ClearReadback|TexturedQuad|WgslTranslator|SurfaceChoice|RendererCreation|YuvCompositing|ClipTextures|FrameRender|OutputPlacement|EdgeBlend|FirstPresentShow|WarpDrawPlan|Surfaces/WarpDraws)'

echo "== decoder cycles and the engine's threads under ThreadSanitizer"
tsan_dir="$build_dir-tsan"
if [[ ! -f "$tsan_dir/build.ninja" ]]; then
  cmake -S . -B "$tsan_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
fi
cmake --build "$tsan_dir" --target decoders_tests engine_tests
TSAN_OPTIONS="suppressions=$root/tests/decoders/tsan_suppressions.txt" ctest --test-dir "$tsan_dir" \
  --output-on-failure -j "$(nproc)" \
  -R '^(LibavDecoder\.(ManyCreateRequestDropCyclesEndCleanly|PlayingHapShowsEveryFrameAcrossAThreadChangeAndToItsEnd)|EngineThreads\..*|EngineCommandsTest\..*)$'

echo "== record and argument readers under libFuzzer, 60 s each"
tests/fuzz/run_fuzzers.sh "$build_dir-fuzz" 60

echo "== front-end layers: every import runs down (ui/README.md)"
(cd ui && npm run --silent layers)

echo "== front-end tests"
(cd ui && npx vitest run)

echo "== end-to-end tests"
# Every script runs, whatever the ones before it did; the run fails if any did.
e2e_passed=0
e2e_failed=()
for e2e in tests/e2e/*.sh; do
  echo "-- $e2e"
  if QIRO_BUILD_DIR="$build_dir" bash "$e2e"; then
    e2e_passed=$((e2e_passed + 1))
  else
    e2e_failed+=("$e2e")
  fi
done
echo "e2e: $e2e_passed passed, ${#e2e_failed[@]} failed"
if ((${#e2e_failed[@]})); then
  echo "failed end-to-end scripts: ${e2e_failed[*]}" >&2
  exit 1
fi
