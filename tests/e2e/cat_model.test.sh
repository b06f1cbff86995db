# The cat in the real program: with model_id "cat" in config.json the frame dump shows the cat's
# off-white fur, its light-brown crown stripes, brows and whiskers, its pink nose and the navy ink,
# and nothing of the cow's pure white or black ink. Drawn large (scale 1.5) so that the small nose
# covers enough whole pixels.
source "$(dirname "$0")/lib.sh"
e2e_start_x
e2e_write_config '{"debug_dump": true, "model_id": "cat", "scale": 1.5}'
e2e_start "$NIBBLET_BIN"
wait_for_log "renderer created, model=cat" 20
# A dump written after the first frames: the one after the first.
wait_for_file "$TMPDIR/nibblet_debug.txt" 10
png=$E2E_ARTIFACTS/cat.png
next_dump "$png" 10
read -r w h <<<"$(/usr/bin/identify -format '%w %h' "$png")"
[ "$w $h" = "510 510" ] || fail "frame dump is ${w}x$h, expected 510x510"

at_least "$(count_colour "$png" "#fefcf8" 0)" 20000 || fail "no cat fur"
[ "$(count_colour "$png" "#ffffff" 0)" = 0 ] || fail "the cow's pure white in the cat's scene"
at_least "$(count_colour "$png" "#f2a0b5" 6)" 25 || fail "no pink nose"
at_least "$(count_colour "$png" "#b8946a" 6)" 500 || fail "no light-brown stripes, brows and whiskers"
at_least "$(count_colour "$png" "#1a1a2e" 6)" 5000 || fail "no navy ink"
[ "$(count_colour "$png" "#111111" 2)" = 0 ] || fail "the cow's black ink in the cat's scene"
