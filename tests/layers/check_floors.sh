#!/usr/bin/env bash
# Checks the floors of src/ (README, "Layout"): a file includes only headers of its own floor or of
# the floors below it, of the framework only its interface (outside the framework and the start-up
# unit of main/), and the GUI and system libraries only where they may be used. Prints every
# breach as "<file>:<line>: <what>" and fails when there is one.
#
#   check_floors.sh [SRC_DIR]     (default: the src/ beside this script's tests/)
set -euo pipefail
src=${1:-$(cd "$(dirname "$0")/../../src" && pwd)}

# Lowest first.
floors=(app platform config global_hook framework state_machine input commands main)

floor_rank() {
  local i
  for i in "${!floors[@]}"; do
    if [ "${floors[$i]}" = "$1" ]; then
      echo "$i"
      return
    fi
  done
  echo -1
}

# The framework's headers that build no GTK or WebKit code: the floors above it, which link only
# the framework's interface target, may include these and no others.
framework_interface=(framework/app_handle.h framework/managed_state.h framework/runtime_hooks.h)
# The start-up unit, which builds the application: the one file of main/ that links the framework's
# GTK/WebKitGTK build (the setup hook and the tray link only the interface).
startup_unit=(main/app_main.h main/app_main.cpp)

may_include_framework() {
  local header=$1 own=$2 file=$3 allowed
  [ "$own" = framework ] && return 0
  for allowed in "${startup_unit[@]}"; do
    [ "$file" = "$allowed" ] && return 0
  done
  for allowed in "${framework_interface[@]}"; do
    [ "$header" = "$allowed" ] && return 0
  done
  return 1
}

# The system headers that only some places may include: pattern, then the paths (below src/) that
# may include them.
may_include_system() {
  local header=$1 file=$2
  case $header in
    gtk/* | gdk/* | gdk-pixbuf/* | glib.h | glib/* | gio/* | webkit2/* | JavaScriptCore/* | libsoup/*)
      [[ $file == framework/* ]] ;;
    # GDK's connection as xcb sees it, for its id range.
    X11/Xlib-xcb.h) [[ $file == framework/x_own_resources.cpp ]] ;;
    X11/*) [[ $file == global_hook/x11/xlib.h ]] ;;
    windows.h) [[ $file == platform/windows/* || $file == global_hook/win32/* ]] ;;
    *) true ;;
  esac
}

breaches=0
breach() {
  echo "$1"
  breaches=$((breaches + 1))
}

cd "$src"
while IFS= read -r file; do
  file=${file#./}
  own=${file%%/*}
  own_rank=$(floor_rank "$own")
  if [ "$own_rank" -lt 0 ]; then
    breach "$file: in no floor"
    continue
  fi
  while IFS=: read -r line text; do
    if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
      header=${BASH_REMATCH[1]}
      target=${header%%/*}
      target_rank=$(floor_rank "$target")
      if [ "$target_rank" -lt 0 ]; then
        breach "$file:$line: includes $header, which is in no floor"
      elif [ "$target_rank" -gt "$own_rank" ]; then
        breach "$file:$line: includes $header from $target, a floor above $own"
      elif [ "$target" = framework ] && ! may_include_framework "$header" "$own" "$file"; then
        breach "$file:$line: includes $header, which is not in the framework interface"
      fi
    elif [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
      header=${BASH_REMATCH[1]}
      if ! may_include_system "$header" "$file"; then
        breach "$file:$line: includes <$header>, which only its own place may use"
      fi
    fi
  done < <(grep -n '#[[:space:]]*include' "$file" || true)
done < <(find . -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.h.in' \) | LC_ALL=C sort)

if [ "$breaches" -gt 0 ]; then
  echo "$breaches include(s) break the floors"
  exit 1
fi
echo "floors kept: ${floors[*]}"
