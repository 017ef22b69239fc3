#!/usr/bin/env bash
# Runs a command inside a private headless X session: Xvfb on a free display, the openbox window
# manager and the xcompmgr compositor (transparent windows need one). Everything started here is
# ended by its process id when the command finishes, and its temporary files removed.
set -euo pipefail

pids=()
workdir="$(mktemp -d /tmp/kestro-x.XXXXXX)"
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$workdir"
}
trap cleanup EXIT

# -displayfd lets Xvfb pick a display number nobody else uses and tell us which.
exec 3<> "$workdir/displayfd"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset > "$workdir/xvfb.log" 2>&1 &
pids+=($!)
display=""
for _ in $(seq 1 100); do
  display="$(head -n1 "$workdir/displayfd" 2>/dev/null || true)"
  [ -n "$display" ] && break
  sleep 0.1
done
if [ -z "$display" ]; then
  echo "Xvfb did not start:" >&2
  cat "$workdir/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$display"

openbox --sm-disable > "$workdir/openbox.log" 2>&1 &
pids+=($!)
xcompmgr > "$workdir/xcompmgr.log" 2>&1 &
pids+=($!)
# Wait until the window manager has claimed the screen.
for _ in $(seq 1 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done

# A desktop has a session bus; so does this session. Without one, GLib autolaunches a bus for the
# display and WebKit an accessibility bus on it, at each program's start and never ended.
# What the bus starts on demand (the accessibility bus launcher) keeps its sockets in a runtime
# folder of this session's own: without one they go to ~/.cache/at-spi/bus_<display>, where a
# launcher left from an earlier session on the same display number removes the new one's socket.
mkdir -m 700 "$workdir/runtime"
XDG_RUNTIME_DIR="$workdir/runtime" dbus-daemon --session --nofork --nopidfile \
  --address="unix:path=$workdir/bus" > "$workdir/dbus.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do
  [ -S "$workdir/bus" ] && break
  sleep 0.1
done
export DBUS_SESSION_BUS_ADDRESS="unix:path=$workdir/bus"

# What the command leaves in the temporary folder (the tests' documents, homes and logs) goes
# with the session.
mkdir -m 700 "$workdir/tmp"
export TMPDIR="$workdir/tmp"

export NO_AT_BRIDGE=1
"$@"
