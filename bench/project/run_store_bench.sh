#!/usr/bin/env bash
# Bundles the store benchmark with the front end's own bundler and runs it.
set -e
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/node_path.sh"
ui="$here/../../ui"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$ui" && npx rolldown "$here/store_bench.ts" --file "$out/store_bench.mjs" --format esm --platform node >/dev/null)
node --expose-gc "$out/store_bench.mjs"
