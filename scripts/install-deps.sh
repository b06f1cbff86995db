#!/usr/bin/env bash
# Installs the Debian 12 packages that are missing, by name. `install-deps.sh run` installs what
# building and running the pet needs; `install-deps.sh test` (the default) adds the test tools.
# Quick when everything is there already.
set -euo pipefail
group=${1:-test}
run_packages=(
  # build
  build-essential cmake ninja-build pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libepoxy-dev libglib2.0-dev-bin libx11-dev libxtst-dev
  libx11-xcb-dev libxcb1-dev nlohmann-json3-dev
  # running without a display: the X server, its keymap compiler, and the screenshots
  xvfb xauth x11-xkb-utils imagemagick
  # a compositing manager, so that screenshots show what a desktop shows
  xcompmgr
  # fonts: Latin and the Chinese texts of the pages
  fonts-dejavu-core fonts-wqy-microhei
  # the Debian package (cpack -G DEB) that installs the pet: `file` finds the programs to strip and
  # to read the dependencies of (dpkg-shlibdeps, in dpkg-dev, comes with build-essential)
  file dpkg-dev
)
test_packages=(
  # unit tests, the formatting of the C++, the fuzz targets (clang with libFuzzer)
  libgtest-dev libgmock-dev clang-format clang libclang-rt-dev
  # end-to-end tests: input and windows (xdotool, x11-utils' xprop/xwininfo/xev, xclip), the session
  # bus, the web process found by its parent (procps' pgrep), and a second user (passwd's useradd
  # and userdel, util-linux's runuser; both come with every Debian, named for slimmer images)
  xdotool x11-utils xclip dbus-x11 at-spi2-core procps passwd util-linux
  # the checks of the Debian package's desktop files
  desktop-file-utils appstream
  # page tests; npm ci fetches their packages over https and must trust the registry's certificate:
  # the CA certificates (Debian's npm depends on them; named for a Node.js from another source)
  nodejs npm ca-certificates
  # the Windows code: cross compiler and wine
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine wine64
)
case "$group" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "install-deps: unknown group '$group' (run or test)" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js from another source also counts when it is new enough for the test runner.
if command -v node >/dev/null && node -e 'process.exit(+process.versions.node.split(".")[0] >= 18 ? 0 : 1)'; then
  missing=("${missing[@]/nodejs/}")
  command -v npm >/dev/null && missing=("${missing[@]/npm/}")
fi
missing=($(printf '%s\n' "${missing[@]}" | grep -v '^$' || true))
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=300 update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=300 install -y -qq \
    --no-install-recommends "${missing[@]}"
fi
# The page tests' own packages (package-lock.json). Offline, an install already there is kept and a
# missing one is reported; the tests that need it then say so.
root=$(cd "$(dirname "$0")/.." && pwd)
npm_missing() {
  node -e 'const fs = require("fs");
    const wanted = Object.keys(require(process.argv[1] + "/package.json").devDependencies);
    process.exit(wanted.every((n) => fs.existsSync(`${process.argv[1]}/node_modules/${n}/package.json`)) ? 1 : 0);' "$root"
}
if [ "$group" = test ] && npm_missing; then
  (cd "$root" && npm ci --no-audit --no-fund --prefer-offline --loglevel=error) \
    || echo "install-deps: could not install the page tests' npm packages; npm ci needs an https" \
      "connection to the npm registry that this machine trusts (README, \"Two commands\")" >&2
fi
