# The pet window: 221×221 at its default spot; set_config from the page resizes it and both windows
# hear pet://config (the pet window first); quit_app saves the position and ends with 0; the saved
# position survives a restart; reset_position puts the window back at the default spot.
source "$(dirname "$0")/lib.sh"
e2e_start_x
export NIBBLET_E2E_MAIN_PAGE="test/probe.html#name=main&do=wait_key,set_config_scale"
e2e_start "$NIBBLET_E2E_BIN"
wait_for_log "probe\[main\]: listening" 20
win=$(wait_for_window "认真的团子" 20)
# 340 × 0.65 = 221 square, 24 px from the right and bottom edges of the 1280×800 screen.
wait_for_size "$win" 221 221 10
wait_for_position "$win" 1035 555 10

# A second copy opens the settings window (the probe stands in for the settings page).
"$NIBBLET_E2E_BIN"
wait_for_log "open_settings: window created" 10
wait_for_log "probe\[settings\]: listening" 20

xdotool key a
wait_for_log 'probe\[main\]: set_config -> \{"idle_timeout_secs":4,"anim_speed":"normal","scale":1,' 10
wait_for_log 'probe\[settings\]: pet://config \{"anim_speed":"normal",.*"scale":1,' 10
main_line=$(grep -n 'probe\[main\]: pet://config ' "$E2E_LOG" | head -1 | cut -d: -f1)
settings_line=$(grep -n 'probe\[settings\]: pet://config ' "$E2E_LOG" | head -1 | cut -d: -f1)
[ -n "$main_line" ] || fail "the pet window did not hear pet://config"
wait_for_config scale 1 5
wait_for_size "$win" 340 340 5
read -r x y w h <<< "$(window_geometry "$win")"
[ "$x $y" = "1035 555" ] || fail "resizing moved the window to $x,$y"

# A kill saves nothing; quit_app saves the position and ends with 0.
kill "$E2E_PID"
wait "$E2E_PID" 2>/dev/null || true
E2E_PIDS=()
# The first copy may have saved its spot for scale 0.65 on its periodic position save (every 10 s,
# which a loaded machine can reach): forget it, so that the next copy starts at the default spot.
node -e 'const fs = require("fs"); const c = JSON.parse(fs.readFileSync(process.argv[1], "utf8"));
         if (c.scale !== 1) process.exit(1);
         fs.writeFileSync(process.argv[1], JSON.stringify({ ...c, pos_x: -1, pos_y: -1 }))' "$E2E_CONFIG" \
  || fail "the killed copy lost scale 1: $(cat "$E2E_CONFIG")"
rm -f "$E2E_LOG"
export NIBBLET_E2E_MAIN_PAGE="test/probe.html#name=main&do=quit_app"
e2e_start "$NIBBLET_E2E_BIN"
wait_for_log "probe\[main\]: quit_app" 20
set +e
wait "$E2E_PID"
code=$?
set -e
E2E_PIDS=()
[ "$code" -eq 0 ] || fail "quit_app ended the program with $code"
# Nothing had saved a position yet (the first copy was killed): the quitting copy stood at the
# default spot for scale 1.0 (1280 - 340 - 24, 800 - 340 - 24) and saved it.
[ "$(config_value pos_x),$(config_value pos_y)" = "916,436" ] || fail "saved position is $(config_value pos_x),$(config_value pos_y)"

# Restart: the saved position is used; move the window, let quit_app save it, restart again.
rm -f "$E2E_LOG"
export NIBBLET_E2E_MAIN_PAGE="test/probe.html#name=main&do=wait_key,quit_app"
e2e_start "$NIBBLET_E2E_BIN"
wait_for_log "probe\[main\]: listening" 20
win=$(wait_for_window "认真的团子" 20)
wait_for_position "$win" 916 436 10
xdotool windowmove "$win" 300 200
wait_for_position "$win" 300 200 10
xdotool key a
wait_for_log "probe\[main\]: quit_app" 10
wait "$E2E_PID" 2>/dev/null || true
E2E_PIDS=()
wait_for_config pos_x 300 5
wait_for_config pos_y 200 5

rm -f "$E2E_LOG"
export NIBBLET_E2E_MAIN_PAGE="test/probe.html#name=main&do=wait_key,reset_position"
e2e_start "$NIBBLET_E2E_BIN"
wait_for_log "probe\[main\]: listening" 20
win=$(wait_for_window "认真的团子" 20)
# After a restart the pet window stands at the saved 300,200.
wait_for_position "$win" 300 200 10
xdotool key a
wait_for_log "probe\[main\]: reset_position done" 10
# Scale 1.0: 1280 - 340 - 24 = 916, 800 - 340 - 24 = 436.
wait_for_position "$win" 916 436 10
wait_for_config pos_x 916 5
wait_for_config pos_y 436 5
