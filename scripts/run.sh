#!/usr/bin/env bash
# Sets up, builds and starts the editor. Without a display it says so and
# starts a virtual one (Xvfb).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# A development build runs from build/: its resources stay in the source tree.
export QIRO_RESOURCE_DIR=${QIRO_RESOURCE_DIR:-$root/resources}
if [[ -z "${DISPLAY:-}" ]]; then
  "$root/scripts/setup.sh" --with-test-tools
  echo "No display found: starting QIRO on a virtual display (Xvfb)."
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$root/${QIRO_BUILD_DIR:-build}/qiro" "$@"
fi
"$root/scripts/setup.sh"
exec "$root/${QIRO_BUILD_DIR:-build}/qiro" "$@"
