#!/usr/bin/env bash
# Installs what is missing (Debian packages, the front end's npm packages) and
# builds. Fast when nothing changed. Usage: scripts/setup.sh [--with-test-tools]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

packages=(
  build-essential cmake ninja-build pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev nlohmann-json3-dev libbrotli-dev libfontconfig-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libavdevice-dev ffmpeg
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri
  gstreamer1.0-libav gstreamer1.0-plugins-bad gstreamer1.0-plugins-good
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-nanum
  nodejs
)
if [[ "${1:-}" == "--with-test-tools" ]]; then
  packages+=(xvfb xauth openbox webkit2gtk-driver chromium x11-utils xdotool xclip)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [[ "$(id -u)" -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
command -v npm >/dev/null || { echo "npm is missing: install Node.js 20.19 or newer" >&2; exit 1; }

# npm ci only when the lock file differs from the one last installed.
stamp=ui/node_modules/.qiro-installed-lock
if ! cmp -s ui/package-lock.json "$stamp" 2>/dev/null; then
  (cd ui && npm ci --no-audit --no-fund --loglevel=error)
  cp ui/package-lock.json "$stamp"
fi

build_dir=${QIRO_BUILD_DIR:-build}
if [[ ! -f "$build_dir/build.ninja" ]]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build_dir" -j "$(nproc)"
