#!/usr/bin/env bash
# Runs the editor audio sync benchmark in Debian's Chromium (needs ffmpeg and the front end's npm packages).
set -e
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/node_path.sh"
node "$here/audio_sync_bench.mjs"
