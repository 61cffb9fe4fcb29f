#!/usr/bin/env bash
# Sets up, builds and runs every test: native (CTest), under the sanitizers
# and the fuzzers, front end (its layers and Vitest), and the end-to-end
# tests in a real browser and in the real program.
# Every part runs whatever the ones before it did, so one failure does not
# hide the rest; the run ends with a line per part and a closing count, and
# fails if any part did.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build_dir=${QIRO_BUILD_DIR:-build}
jobs=$(nproc)
# The sanitizer builds run a few tests once: -O1 with line tables builds them in
# half the time and still names every line of a report.
sanitizer_opt="-O1 -g1 -DNDEBUG"

setup_part() {
  "$root/scripts/setup.sh" --with-test-tools
  # The set-up builds the program alone; the tests and benchmarks come here.
  cmake --build "$build_dir" -j "$jobs"
}

native_part() {
  ctest --test-dir "$build_dir" --output-on-failure -j "$jobs"
}

asan_part() {
  local asan_dir="$build_dir-asan"
  if [[ ! -f "$asan_dir/build.ninja" ]]; then
    cmake -S . -B "$asan_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$sanitizer_opt" \
      -DCMAKE_CXX_FLAGS="-fsanitize=address -fno-omit-frame-pointer" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address" >/dev/null
  fi
  cmake --build "$asan_dir" --target gpu_tests compositor_tests
  # Leak checks stay off: Mesa unloads libLLVM before LeakSanitizer runs, so
  # llvmpipe's own allocations cannot be told apart from ours.
  ASAN_OPTIONS=detect_leaks=0 ctest --test-dir "$asan_dir" --output-on-failure -j "$jobs" -R '^(ClearReadback|TexturedQuad|WgslTranslator|SurfaceChoice|RendererCreation|YuvCompositing|ClipTextures|FrameRender|OutputPlacement|EdgeBlend|FirstPresentShow|WarpDrawPlan|Surfaces/WarpDraws)'
}

tsan_part() {
  local tsan_dir="$build_dir-tsan"
  if [[ ! -f "$tsan_dir/build.ninja" ]]; then
    cmake -S . -B "$tsan_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$sanitizer_opt" \
      -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" >/dev/null
  fi
  cmake --build "$tsan_dir" --target decoders_tests engine_tests
  TSAN_OPTIONS="suppressions=$root/tests/decoders/tsan_suppressions.txt" ctest --test-dir "$tsan_dir" \
    --output-on-failure -j "$jobs" \
    -R '^(LibavDecoder\.(ManyCreateRequestDropCyclesEndCleanly|PlayingHapShowsEveryFrameAcrossAThreadChangeAndToItsEnd)|EngineThreads\..*|EngineCommandsTest\..*)$'
}

fuzz_part() {
  tests/fuzz/run_fuzzers.sh "$build_dir-fuzz" 60
}

layers_part() {
  (cd ui && npm run --silent layers)
}

vitest_part() {
  (cd ui && npx vitest run)
}

e2e_part() {
  # Every script runs, whatever the ones before it did; the part fails if any did.
  local e2e passed=0 failed=()
  for e2e in tests/e2e/*.sh; do
    echo "-- $e2e"
    if QIRO_BUILD_DIR="$build_dir" bash "$e2e"; then
      passed=$((passed + 1))
    else
      failed+=("$e2e")
    fi
  done
  echo "e2e scripts: $passed passed, ${#failed[@]} failed"
  if ((${#failed[@]})); then
    echo "failed end-to-end scripts: ${failed[*]}" >&2
    return 1
  fi
}

summary=()
parts_passed=0
parts_failed=0
# The part runs in a subshell with errexit of its own: called from an `if`,
# bash would ignore errexit inside it and a failing step would go unnoticed.
run_part() {
  local name=$1 title=$2 started status
  echo
  echo "== $title"
  started=$SECONDS
  set +e
  (set -e; "${name}_part")
  status=$?
  set -e
  if ((status == 0)); then
    parts_passed=$((parts_passed + 1))
    summary+=("$(printf '%-7s passed  (%d s)' "$name" $((SECONDS - started)))")
  else
    parts_failed=$((parts_failed + 1))
    summary+=("$(printf '%-7s FAILED  (%d s, exit status %d)' "$name" $((SECONDS - started)) "$status")")
  fi
}

run_part setup "set-up and build"
# The project's own Node, where set-up brought one, serves every later part.
source "$root/scripts/node_path.sh"
run_part native "native tests"
run_part asan "GPU layer and compositor tests under AddressSanitizer"
run_part tsan "decoder cycles and the engine's threads under ThreadSanitizer"
run_part fuzz "record and argument readers under libFuzzer, 60 s each"
run_part layers "front-end layers: every import runs down (ui/README.md)"
run_part vitest "front-end tests"
run_part e2e "end-to-end tests"

echo
echo "== summary"
printf '%s\n' "${summary[@]}"
echo "parts: $parts_passed passed, $parts_failed failed"
((parts_failed == 0))
