# The characters other than the cow in the real program: with model_id set in config.json the frame
# dump shows each one's own colours and nothing of the cow's. Drawn large (scale 1.5) so that small
# parts (the cat's nose, the shiba's inner ears) cover enough whole pixels; the shiba, with a long
# idle timeout, stays in daze, where its head sits high. Under a compositing manager, as on a
# desktop: each character is on the screen and no web process has ended.
source "$(dirname "$0")/lib.sh"
e2e_start_x
e2e_start_compositor

# model  configuration beyond debug_dump, model_id and scale
MODELS=(
  'cat'
  'shiba , "idle_timeout_secs": 60'
)

# What each frame dump must show, one line each: "model colour fuzz at-least what" (at least that
# many pixels within fuzz % of the colour; at-least "none": not one), or "model X,Y R,G,B,A what".
EXPECT=(
  "cat   #fefcf8 0 20000 cat fur"
  "cat   #ffffff 0 none  the cow's pure white in the cat's scene"
  "cat   #f2a0b5 6 25    pink nose"
  "cat   #b8946a 6 500   light-brown stripes, brows and whiskers"
  "cat   #1a1a2e 6 5000  navy ink"
  "cat   #111111 2 none  the cow's black ink in the cat's scene"
  "shiba #eed79d 0 20000 tan fur"
  "shiba #fffdf6 0 5000  cream muzzle and chest"
  "shiba #dcb878 2 300   inner ears"
  "shiba #ffffff 0 none  the cow's pure white in the shiba's scene"
  # The forehead, 0.13h above the head's centre (0.44w, 0.345h), through the scene's tilt.
  "shiba 212,113 238,215,157,255 tan forehead"
)

for row in "${MODELS[@]}"; do
  read -r model extra <<<"$row"
  if [ "${#E2E_PIDS[@]}" -ne 0 ]; then
    expect_no_web_process_end "the run before $model"
    e2e_stop
  fi
  e2e_write_config "{\"debug_dump\": true, \"model_id\": \"$model\", \"scale\": 1.5$extra}"
  e2e_start "$NIBBLET_BIN"
  wait_for_log "renderer created, model=$model" 20
  # A dump written after the first frames: the one after the first.
  wait_for_file "$TMPDIR/nibblet_debug.txt" 10
  png=$E2E_ARTIFACTS/$model.png
  next_dump "$png" 10
  read -r w h <<<"$(/usr/bin/identify -format '%w %h' "$png")"
  [ "$w $h" = "510 510" ] || fail "$model: frame dump is ${w}x$h, expected 510x510"

  for line in "${EXPECT[@]}"; do
    read -r whose what a b label <<<"$line"
    [ "$whose" = "$model" ] || continue
    if [[ $what == *,* ]]; then
      got=$(pixel "$png" "${what%,*}" "${what#*,}")
      [ "$got" = "$a" ] || fail "$model: no $b $label at $what: $got"
    elif [ "$b" = none ]; then
      [ "$(count_colour "$png" "$what" "$a")" = 0 ] || fail "$model: $label"
    else
      at_least "$(count_colour "$png" "$what" "$a")" "$b" || fail "$model: no $label"
    fi
  done
  win=$(wait_for_window "认真的团子" 30 --onlyvisible)
  expect_pet_shown "$model at scale 1.5" "$win"
done
