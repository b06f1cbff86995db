#!/usr/bin/env bash
# The shiba drawn by the real engine in the whole scene (busy typing hard, daze during its first idle
# action, muyu glancing) and its portrait, probed pixel by pixel.
source "$(dirname "$0")/lib.sh"
shot_begin
out=$NIBBLET_SHOT_DIR
probes=$NIBBLET_SOURCE_DIR/tests/tools/shiba-probes.mjs

for what in busy daze muyu portrait; do
  png=$out/shiba-$what.png
  size=408
  [ "$what" = portrait ] && size=96
  shot tests/js/pages/shiba.html "$png" --size 500x500 --query "what=$what"
  read -r w h <<<"$(/usr/bin/identify -format '%w %h' "$png")"
  [ "$w $h" = "$size $size" ] || fail "$what: picture is ${w}x$h, expected ${size}x$size"
  expect_probes "$png" "$what" < <(node "$probes" "$what")
  [ "$PROBES_READ" -ge 6 ] || fail "$what: only $PROBES_READ probes"
done
shot_end
