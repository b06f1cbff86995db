#!/usr/bin/env bash
# The whole pet scene with the cow, drawn by the real engine: one picture per state (busy with a
# lit key, daze, muyu with the mallet up, the rest bubble with a long line), probed at known points.
# The page also draws each scene without its static layers and fails when the pictures differ.
source "$(dirname "$0")/lib.sh"
shot_begin
out=$NIBBLET_SHOT_DIR
probes=$NIBBLET_SOURCE_DIR/tests/tools/doodle-probes.mjs
page=tests/js/pages/doodle-scene.html

for size in 408 221; do
  for state in busy daze muyu rest; do
    png=$out/doodle-$state-$size.png
    shot "$page" "$png" --size 500x500 --query "state=$state&size=$size"
    grep -h "pixels apart" "$png.console" || true
    read -r w h <<<"$(/usr/bin/identify -format '%w %h' "$png")"
    [ "$w $h" = "$size $size" ] || fail "$state: picture is ${w}x$h, expected ${size}x$size"
    [ "$size" = 408 ] || continue
    expect_probes "$png" "$state" < <(node "$probes" "$state" "$size")
  done
done
shot_end
