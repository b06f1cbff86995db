# The shiba in the real program: with model_id "shiba" in config.json the frame dump shows the tan
# dog (tan fur on its head, body and paws, the cream muzzle and chest, the darker inner ears), and
# nothing of the cow's pure white. Drawn large (scale 1.5) so that the inner ears cover enough
# whole pixels; with a long idle timeout the pet stays in daze, where the head sits high.
source "$(dirname "$0")/lib.sh"
e2e_start_x
e2e_write_config '{"debug_dump": true, "model_id": "shiba", "scale": 1.5, "idle_timeout_secs": 60}'
e2e_start "$NIBBLET_BIN"
wait_for_log "renderer created, model=shiba" 20
# A dump written after the first frames: the one after the first.
wait_for_file "$TMPDIR/nibblet_debug.txt" 10
png=$E2E_ARTIFACTS/shiba.png
next_dump "$png" 10
read -r w h <<<"$(/usr/bin/identify -format '%w %h' "$png")"
[ "$w $h" = "510 510" ] || fail "frame dump is ${w}x$h, expected 510x510"

at_least "$(count_colour "$png" "#eed79d" 0)" 20000 || fail "no tan fur"
at_least "$(count_colour "$png" "#fffdf6" 0)" 5000 || fail "no cream muzzle and chest"
at_least "$(count_colour "$png" "#dcb878" 2)" 300 || fail "no inner ears"
[ "$(count_colour "$png" "#ffffff" 0)" = 0 ] || fail "the cow's pure white in the shiba's scene"
# The forehead, 0.13h above the head's centre (0.44w, 0.345h), through the scene's tilt: tan.
[ "$(pixel "$png" 212 113)" = "238,215,157,255" ] || fail "no tan forehead: $(pixel "$png" 212 113)"
