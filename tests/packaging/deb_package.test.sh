# The Debian package as `cpack -G DEB` makes it from this build: its files and dependencies (printed
# for the log), a valid desktop entry and AppStream metadata carrying the project's version, the
# icon at every theme size, dependencies that apt can satisfy, and the program starting from its
# desktop entry out of the unpacked package.
set -euo pipefail
source "$NIBBLET_SOURCE_DIR/scripts/xvfb.sh"
work=$(mktemp -d /tmp/nibblet-deb-package.XXXXXX)
launched=()
cleanup() {
  local pid
  for pid in "${launched[@]}"; do kill "$pid" 2>/dev/null || true; done
  stop_private_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL (deb_package): $*" >&2
  exit 1
}

app=com.nibblet.app
"$NIBBLET_CPACK" -G DEB --config "$NIBBLET_BUILD_DIR/CPackConfig.cmake" -B "$work/out" > "$work/cpack.txt" 2>&1 \
  || { cat "$work/cpack.txt" >&2; fail "cpack failed"; }
deb=$work/out/nibblet_${NIBBLET_VERSION}_amd64.deb
[ -f "$deb" ] || fail "no $deb: $(ls "$work/out")"

echo "--- files of $(basename "$deb")"
dpkg-deb -c "$deb" | awk '{ print $NF }' | tee "$work/files.txt"
echo "--- control"
dpkg-deb -f "$deb" Package Version Architecture Depends Recommends | tee "$work/control.txt"

expected=(./usr/bin/nibblet ./usr/share/applications/$app.desktop ./usr/share/metainfo/$app.metainfo.xml)
for size in 16 24 32 48 64 128 256; do
  expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/$app.png")
done
for path in "${expected[@]}"; do
  grep -qxF "$path" "$work/files.txt" || fail "the package lacks $path"
done
# The web process extension of the native frame path, below the program's prefix.
grep -qE '^\./usr/lib/([^/]+/)?nibblet/web-extensions/libnibblet_frames\.so$' "$work/files.txt" \
  || fail "the package lacks lib/nibblet/web-extensions/libnibblet_frames.so"
# The installed program finds no configuration beside itself and keeps its own in the user's folder.
! grep -q 'config\.json' "$work/files.txt" || fail "the package ships a config.json"

# dpkg-shlibdeps read the libraries the program links.
depends=$(dpkg-deb -f "$deb" Depends)
for library in libwebkit2gtk-4.1-0 libgtk-3-0 libx11-6 libxtst6 libc6; do
  grep -Eq "(^|, )$library( |,|$)" <<< "$depends" || fail "Depends lacks $library: $depends"
done

dpkg-deb -x "$deb" "$work/root"
share=$work/root/usr/share
desktop-file-validate "$share/applications/$app.desktop" || fail "desktop entry is not valid"
appstreamcli validate --no-net "$share/metainfo/$app.metainfo.xml" || fail "metainfo is not valid"
release=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$share/metainfo/$app.metainfo.xml")
[ "$release" = "$NIBBLET_VERSION" ] || fail "metainfo release '$release', project version $NIBBLET_VERSION"
for size in 16 24 32 48 64 128 256; do
  got=$(identify -format '%wx%h' "$share/icons/hicolor/${size}x${size}/apps/$app.png")
  [ "$got" = "${size}x${size}" ] || fail "the ${size}px icon is $got"
done

# apt resolves every dependency (a simulation: nothing is installed).
apt-get install -s "$deb" > "$work/apt.txt" 2>&1 || { cat "$work/apt.txt" >&2; fail "apt cannot install the package"; }
grep -q '^Conf nibblet ' "$work/apt.txt" || { cat "$work/apt.txt" >&2; fail "apt would not install nibblet"; }

# Started the way a desktop starts it: the entry's Exec line through GIO, the program found on PATH.
start_private_xvfb
mkdir -p "$work/tmp" "$work/run" "$work/home"
chmod 700 "$work/run"
unset APPDATA XDG_CONFIG_HOME NIBBLET_SIM_INPUT NIBBLET_AUTO_SETTINGS DBUS_SESSION_BUS_ADDRESS
(
  export TMPDIR=$work/tmp XDG_RUNTIME_DIR=$work/run HOME=$work/home
  export PATH=$work/root/usr/bin:$PATH XDG_DATA_DIRS=$share:/usr/share
  cd "$work/home"
  gio launch "$share/applications/$app.desktop"
) || fail "gio could not launch the desktop entry"
program=$work/root/usr/bin/nibblet
for i in $(seq 1 300); do
  for proc in /proc/[0-9]*; do
    [ "$(readlink "$proc/exe" 2>/dev/null)" = "$program" ] && launched+=("${proc#/proc/}")
  done
  [ ${#launched[@]} -gt 0 ] && grep -q 'startup: webview2=Ok' "$work/tmp/nibblet_debug.log" 2>/dev/null && break
  launched=()
  sleep 0.1
done
[ ${#launched[@]} -gt 0 ] || fail "the packaged program did not start from its desktop entry"
grep -q 'startup: webview2=Ok' "$work/tmp/nibblet_debug.log" || fail "no start-up line in the debug log"
wid=""
for i in $(seq 1 100); do
  wid=$(xdotool search --name '^认真的团子$' 2>/dev/null | head -n 1) && [ -n "$wid" ] && break
  sleep 0.1
done
[ -n "$wid" ] || fail "no pet window"
# Docks match the window to its entry by the window's class.
wm_class=$(xprop -id "$wid" WM_CLASS | sed -n 's/.*, "\(.*\)"$/\1/p')
grep -qx "StartupWMClass=$wm_class" "$share/applications/$app.desktop" \
  || fail "the window's class '$wm_class' is not the entry's StartupWMClass"
# The configuration goes to the user's folder, never beside /usr/bin/nibblet.
[ ! -e "$work/root/usr/bin/config.json" ] || fail "config.json written beside the program"
echo "deb_package: $(basename "$deb") ok"
