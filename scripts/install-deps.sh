#!/usr/bin/env bash
# Installs what building, running and testing Nibblet need on Debian 12, by package name. Quick when
# everything is there already.
set -euo pipefail
packages=(
  # build
  build-essential cmake ninja-build pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libepoxy-dev libglib2.0-dev-bin libx11-dev libxtst-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev clang-format
  # running without a display, and the end-to-end tests
  xvfb xauth xdotool x11-utils x11-xkb-utils imagemagick dbus-x11 at-spi2-core
  # fonts: Latin and the Chinese texts of the pages
  fonts-dejavu-core fonts-wqy-microhei
  # page tests
  nodejs
  # the Windows code: cross compiler and wine
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js from another source also counts when it is new enough for the test runner.
if command -v node >/dev/null && node -e 'process.exit(+process.versions.node.split(".")[0] >= 18 ? 0 : 1)'; then
  missing=("${missing[@]/nodejs/}")
fi
missing=($(printf '%s\n' "${missing[@]}" | grep -v '^$' || true))
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
