#!/usr/bin/env bash
# The floor check on a small tree that breaks every rule once (and keeps them elsewhere): it must
# fail and name exactly those breaches.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

mkdir -p "$tree"/{app,state_machine,commands,main,framework,global_hook/x11,tools}
printf '#include "app/result.h"\n#include "state_machine/ticker.h"\n#include "commands/app_state.h"\n' \
  > "$tree/state_machine/ticker.cpp"
printf '#include "main/setup.h"\n' > "$tree/commands/app_state.h"
printf '#include "framework/app_handle.h"\n#include "framework/runtime.h"\n' > "$tree/commands/quit.cpp"
printf '#include "framework/runtime.h"\n' > "$tree/main/app_main.cpp"
printf '#include "framework/app_handle.h"\n#include "framework/runtime.h"\n' > "$tree/main/tray.cpp"
printf '#include <string>\n#include <gtk/gtk.h>\n' > "$tree/main/shell.cpp"
printf '#include <gtk/gtk.h>\n#include <webkit2/webkit2.h>\n' > "$tree/framework/window.cpp"
printf '#include <X11/Xlib.h>\n' > "$tree/global_hook/x11/record.cpp"
printf '#include <X11/Xlib.h>\n' > "$tree/global_hook/x11/xlib.h"
printf '#include "tools/extra.h"\n' > "$tree/app/text.cpp"
printf '#include "app/result.h"\n' > "$tree/tools/extra.h"

set +e
output=$(bash "$here/check_floors.sh" "$tree")
status=$?
set -e

expected='app/text.cpp:1: includes tools/extra.h, which is in no floor
commands/app_state.h:1: includes main/setup.h from main, a floor above commands
commands/quit.cpp:2: includes framework/runtime.h, which is not in the framework interface
global_hook/x11/record.cpp:1: includes <X11/Xlib.h>, which only its own place may use
main/shell.cpp:2: includes <gtk/gtk.h>, which only its own place may use
main/tray.cpp:2: includes framework/runtime.h, which is not in the framework interface
state_machine/ticker.cpp:3: includes commands/app_state.h from commands, a floor above state_machine
tools/extra.h: in no floor
8 include(s) break the floors'

if [ "$status" -ne 1 ]; then
  echo "the check ended with $status on a tree that breaks the floors"
  exit 1
fi
if [ "$output" != "$expected" ]; then
  echo "the check said:"
  echo "$output"
  echo "expected:"
  echo "$expected"
  exit 1
fi
echo "the check names every breach"
