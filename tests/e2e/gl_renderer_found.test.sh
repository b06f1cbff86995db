# The program's GL probe finds the renderer that any EGL client finds on the same X display: its
# start-up line about the web views' hardware acceleration names the GL_RENDERER that a plain EGL
# client (egl_renderer, on its own Xlib connection) reads there. A program that spoils its Xlib
# display for EGL finds no renderer at all.
source "$(dirname "$0")/lib.sh"
e2e_start_x

renderer=$("$NIBBLET_EGL_RENDERER" 2> "$E2E_WORK/egl_renderer.txt") \
  || fail "a plain EGL client finds no GL renderer on this display: $(cat "$E2E_WORK/egl_renderer.txt")"
[ -n "$renderer" ] || fail "the plain EGL client printed no renderer"

e2e_start "$NIBBLET_BIN"
wait_for_log "startup: web view hardware acceleration: " 60
line=$(grep -m1 -- "startup: web view hardware acceleration: " "$E2E_LOG")
grep -qF -- "GL renderer \"$renderer\": " <<< "$line" \
  || fail "the program's acceleration line does not name the renderer \"$renderer\" that a plain" \
    "EGL client finds on the same display: ${line#*] }"
echo "gl_renderer_found: ${line#*] }"
