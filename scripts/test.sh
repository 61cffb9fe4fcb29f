#!/usr/bin/env bash
# Sets up, builds and runs every test: native (CTest), front end (Vitest),
# and the end-to-end tests in a real browser and in the real program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/setup.sh" --with-test-tools
build_dir=${QIRO_BUILD_DIR:-build}

echo "== native tests"
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"

echo "== front-end tests"
(cd ui && npx vitest run)

echo "== end-to-end tests"
for e2e in tests/e2e/*.sh; do
  [[ -e "$e2e" ]] || continue
  QIRO_BUILD_DIR="$build_dir" bash "$e2e"
done
