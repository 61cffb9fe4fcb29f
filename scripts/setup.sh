#!/usr/bin/env bash
# Installs what is missing (Debian packages, a recent Node.js where the
# machine has none, the front end's npm packages) and builds the program
# (only its own target: tests and benchmarks are built by scripts/test.sh).
# Fast when nothing changed. Usage: scripts/setup.sh [--with-test-tools]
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
)
if [[ "${1:-}" == "--with-test-tools" ]]; then
  packages+=(xvfb xauth openbox webkit2gtk-driver chromium x11-utils xdotool xclip clang libclang-rt-14-dev
    xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils)
fi

install_missing() {
  local package missing=() sudo_cmd=()
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$package")
    fi
  done
  ((${#missing[@]})) || return 0
  echo "Installing: ${missing[*]}"
  [[ "$(id -u)" -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
}
install_missing "${packages[@]}"

# The front end needs Node 20.19 or newer (22.12 on the 22 line) and npm.
# Without one on the machine (Debian 12's Node is 18, its npm a package
# apart), Debian's npm serves only to bring the project's own Node from the
# npm registry into tools/node, which scripts/node_path.sh then puts first on
# PATH. Once there, tools/node follows its lock file like ui/ does.
node_is_recent() {
  command -v npm >/dev/null && node -e '
    const [major, minor] = process.versions.node.split(".").map(Number);
    process.exit(major > 22 || (major === 22 && minor >= 12) || (major === 20 && minor >= 19) ? 0 : 1);' 2>/dev/null
}
source "$root/scripts/node_path.sh"
if [[ -d tools/node/node_modules ]] || ! node_is_recent; then
  command -v npm >/dev/null || install_missing npm
  stamp=tools/node/node_modules/.qiro-installed-lock
  if ! cmp -s tools/node/package-lock.json "$stamp" 2>/dev/null; then
    echo "Bringing Node.js into tools/node"
    (cd tools/node && npm ci --no-audit --no-fund --loglevel=error)
    cp tools/node/package-lock.json "$stamp"
  fi
  source "$root/scripts/node_path.sh"
  node_is_recent || { echo "tools/node holds no usable Node.js: $(node --version 2>&1)" >&2; exit 1; }
fi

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
cmake --build "$build_dir" -j "$(nproc)" --target qiro
