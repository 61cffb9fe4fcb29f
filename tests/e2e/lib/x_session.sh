# Sourced by the end-to-end scripts: a work folder and a home of their own,
# an X server with openbox, and WebKit's WebDriver, all gone on exit.
# The caller sets x_session_name (used in messages) before calling these.
source "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/node_path.sh"

# Sets build_dir (QIRO_BUILD_DIR, else "build", taken from the source tree's
# root when relative) and binary, the program built there. Needs root.
x_session_build_dir() {
  build_dir=${QIRO_BUILD_DIR:-build}
  [[ "$build_dir" = /* ]] || build_dir="$root/$build_dir"
  binary="$build_dir/qiro"
}

# Fails the script when a program it runs has not been built.
x_session_require_programs() {
  local program
  for program in "$@"; do
    [[ -x "$program" ]] || { echo "$x_session_name: $program is not built" >&2; exit 1; }
  done
}

x_session_require_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$x_session_name: $tool is missing" >&2; exit 1; }
  done
}

x_session_cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  # WebKit's helper processes outlive the program by a moment and may still
  # write into the home folder.
  for _ in 1 2 3 4 5; do rm -rf "$work" 2>/dev/null && break; sleep 1; done
}

# Sets work and HOME (the asset scope and the webview's data live there).
# The machine has no sound card and no desktop session: media elements play
# into ALSA's null device, and a session bus of our own answers the webview,
# so neither fills the program's standard error with complaints. The program
# runs as scripts/run.sh starts it: a development build's resources (preset
# media among them) stay in the source tree. The desktop's opener is a
# recorder: each call's arguments, one line a call, go to
# $work/xdg-open.calls, and nothing opens on the machine.
x_session_begin() {
  work=$(mktemp -d)
  pids=()
  trap x_session_cleanup EXIT
  export HOME="$work/home"
  export XDG_DATA_HOME="$HOME/.local/share"
  export QIRO_RESOURCE_DIR="${QIRO_RESOURCE_DIR:-${root:?}/resources}"
  mkdir -p "$HOME" "$work/bin"
  printf '#!/bin/sh\necho "$*" >>"%s/xdg-open.calls"\n' "$work" >"$work/bin/xdg-open"
  chmod +x "$work/bin/xdg-open"
  export PATH="$work/bin:$PATH"
  printf 'pcm.!default { type null }\n' >"$HOME/.asoundrc"
  if command -v dbus-daemon >/dev/null; then
    exec 4< <(dbus-daemon --session --nofork --print-address=1 2>"$work/dbus.log")
    pids+=($!)
    read -r -t 60 DBUS_SESSION_BUS_ADDRESS <&4 && export DBUS_SESSION_BUS_ADDRESS
  fi
}

# Writes a clip whose frames carry their number (tests/e2e/lib/show_frames.mjs),
# at 30 fps. Arguments: the file, its seconds, a font file for the number
# in digits too (optional).
x_session_counter_clip() {
  local filter
  mkdir -p "$(dirname "$1")"
  filter=$(node --input-type=module -e "import { counter_clip_filter } from '${root:?}/tests/e2e/lib/show_frames.mjs'; console.log(counter_clip_filter({ seconds: Number(process.argv[1]), font: process.argv[2] }))" "$2" "${3:-}")
  ffmpeg -v error -y -f lavfi -i "$filter" -c:v libx264 -preset ultrafast -g 30 -pix_fmt yuv420p "$1"
}

# For scripts that answer GTK file dialogs (tests/e2e/lib/file_dialog.mjs):
# the chooser's settings come from a key file of our own (dconf needs a D-Bus
# session these machines lack), and it starts in a folder, not in "Recent",
# where a typed "/" may change folder instead of bringing up the location field.
x_session_file_chooser() {
  export GSETTINGS_BACKEND=keyfile XDG_CONFIG_HOME="$HOME/.config"
  mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings"
  printf "[org/gtk/settings/file-chooser]\nstartup-mode='cwd'\n" >"$XDG_CONFIG_HOME/glib-2.0/settings/keyfile"
}

# Writes $work/qiro-wrapper, through which WebDriver starts the program: it
# keeps what the program prints in $work/qiro.out and $work/qiro.err and its
# exit status in $work/qiro.status. Argument: the program.
x_session_write_wrapper() {
  cat >"$work/qiro-wrapper" <<WRAPPER
#!/bin/sh
"$1" "\$@" >"$work/qiro.out" 2>"$work/qiro.err"
echo \$? >"$work/qiro.status"
WRAPPER
  chmod +x "$work/qiro-wrapper"
}

# Runs a WebDriver client (node) against the session's WebDriver, with
# QIRO_E2E_DRIVER set and the caller's VAR=value pairs in its environment,
# for at most the given seconds. On failure prints what the program printed
# when it ran through $work/qiro-wrapper, and the end of WebDriver's log;
# answers the client's status. Arguments: seconds, the client, VAR=value...
x_session_run_client() {
  local seconds=$1 client=$2 status=0
  shift 2
  env QIRO_E2E_DRIVER="http://127.0.0.1:$port" "$@" timeout "$seconds" node "$client" || status=$?
  if ((status != 0)); then
    echo "$x_session_name failed ($status)" >&2
    if [[ -e "$work/qiro-wrapper" ]]; then
      echo "program output:" >&2
      cat "$work/qiro.out" "$work/qiro.err" >&2 2>/dev/null || true
    fi
    if [[ -s "$work/driver.log" ]]; then
      echo "WebDriver log:" >&2
      tail -n 40 "$work/driver.log" >&2
    fi
  fi
  return "$status"
}

# Sets DISPLAY and port (WebDriver's, ready for sessions).
x_session_start() {
  exec 3< <(Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp 2>"$work/xvfb.log")
  pids+=($!)
  read -r -t 60 display_number <&3 || {
    echo "$x_session_name: Xvfb did not start" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  }
  x_session_start_desktop
}

# As x_session_start, on an X server with the given number of 1920x1080
# monitors side by side, left to right, the first one primary; for checks
# that open an output window on more than one. Xvfb offers one monitor, so
# this is Xorg with its dummy driver, whose outputs xrandr turns on.
x_session_start_monitors() {
  local count=$1 i
  mkdir -p "$work/xorg.conf.d"
  cat >"$work/xorg.conf" <<XORG
Section "ServerFlags"
  Option "AutoAddDevices" "false"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam $((count * 1920 * 1080 * 4 / 1024 + 16384))
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1920x1080" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual $((count * 1920)) 1080
    Modes "1920x1080"
  EndSubSection
EndSection
XORG
  exec 3< <(Xorg -displayfd 1 -config "$work/xorg.conf" -configdir "$work/xorg.conf.d" -logfile "$work/xorg.log" \
    -noreset -nolisten tcp 2>"$work/xorg.err")
  pids+=($!)
  read -r -t 60 display_number <&3 || {
    echo "$x_session_name: Xorg did not start" >&2
    cat "$work/xorg.err" "$work/xorg.log" >&2
    exit 1
  }
  export DISPLAY=":$display_number"
  # The first output has the mode; the others get it and go right of the one before.
  xrandr --newmode monitor 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
  for ((i = 1; i < count; i++)); do
    xrandr --addmode "DUMMY$i" monitor
    xrandr --output "DUMMY$i" --mode monitor --right-of "DUMMY$((i - 1))"
  done
  local listed
  listed=$(xrandr --listmonitors | sed -n 's/^Monitors: //p')
  [[ "$listed" == "$count" ]] || {
    echo "$x_session_name: the X server shows $listed monitors, not $count" >&2
    xrandr --listmonitors >&2
    exit 1
  }
  x_session_start_desktop
}

# The window manager and WebDriver on $DISPLAY; sets port.
x_session_start_desktop() {
  export DISPLAY=":$display_number"
  openbox >"$work/openbox.log" 2>&1 &
  pids+=($!)

  port=$(node -e 'const s=require("net").createServer().listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close();})')
  WebKitWebDriver --port="$port" >"$work/driver.log" 2>&1 &
  pids+=($!)
  # Ready when it answers; a busy machine may take a while to start it.
  local ready=false
  for _ in $(seq 600); do
    curl -fs "http://127.0.0.1:$port/status" >/dev/null 2>&1 && ready=true && break
    sleep 0.1
  done
  $ready || {
    echo "$x_session_name: WebKitWebDriver did not answer within a minute" >&2
    cat "$work/driver.log" >&2
    exit 1
  }
}
