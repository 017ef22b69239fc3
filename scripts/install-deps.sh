#!/usr/bin/env bash
# Installs everything Kestro needs to build, run and test on Debian 12.
# Safe to run again: apt-get runs only for packages that are missing, and `npm ci` only when
# web/node_modules is missing or the lock file, package.json or Node changed since its last run.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

BUILD_PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libx11-dev libx11-xcb-dev libxtst-dev libxres-dev libxrandr-dev libxfixes-dev libxi-dev
  nlohmann-json3-dev libbrotli-dev libsodium-dev libcurl4-openssl-dev
  libdbusmenu-glib-dev libpng-dev libsecret-1-dev zlib1g-dev libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev
)
# What the program needs at run time beyond its libraries: GStreamer's recorder for voice input
# (audio/mp4 with AAC comes from plugins-bad on Debian 12) and the PulseAudio source element.
RUN_PACKAGES=(
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  gstreamer1.0-pulseaudio
)
# What the tests drive: a headless X server, window managers (openbox; IceWM, which focuses
# every window it maps), a compositor, xrandr to change the screen while Kestro runs,
# input synthesis, the accessibility bus and its client library (what a screen reader is told),
# the programs Kestro is tested against (the two web browsers among them; geany, an editor with a
# VTE terminal panel, whose libvte lxterminal brings; KDE's editor, gvim and Emacs, whose copy
# keys differ; Python's Tk, whose paste keeps the selection), a Wayland desktop (weston with
# XWayland) and clang-format for the layout check.
TEST_PACKAGES=(
  clang-format xvfb xauth openbox xcompmgr xdotool x11-utils x11-xserver-utils xclip icewm
  python3 python3-gi dbus-x11 dbus-daemon gnome-keyring mousepad xterm lxterminal minisign
  terminator stterm featherpad geany kwrite vim-gtk3 emacs-gtk weston xwayland x11-apps
  pulseaudio pulseaudio-utils
  at-spi2-core gir1.2-atspi-2.0
  python3-cryptography python3-tk
  firefox-esr chromium
)

want=("${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}")
if [ "${1:-}" = "--with-test-tools" ]; then want+=("${TEST_PACKAGES[@]}"); fi
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  want+=(nodejs npm)
fi

# One question to dpkg for all of them: one per package took 14 s on a busy machine.
declare -A status=()
while IFS=$'\t' read -r name state; do
  status["$name"]="$state"
done < <(dpkg-query -W -f='${Package}\t${Status}\n' "${want[@]}" 2>/dev/null || true)
missing=()
for p in "${want[@]}"; do
  [ "${status[$p]:-}" = "install ok installed" ] || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm ci deletes node_modules and installs it again, half a minute or more each time: a stamp in
# node_modules (gone with it) says what the last successful one installed.
web="$(cd "$(dirname "${BASH_SOURCE[0]}")/../web" && pwd)"
stamp="$web/node_modules/.kestro-npm-ci"
installs="$(cat "$web/package.json" "$web/package-lock.json" | sha256sum | cut -d ' ' -f 1) node $(node --version)"
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$installs" ]; then
  (cd "$web" && npm ci --no-audit --no-fund --loglevel=error)
  printf '%s\n' "$installs" > "$stamp"
fi
