#!/usr/bin/env bash
# The characters with a face of moving parts in the whole scene, drawn by the real engine: busy at
# full typing intensity, daze during an idle action, muyu glancing aside, and the model card's
# portrait, each probed pixel by pixel. The probes are worked out from where the renderer put the
# head and body: the cat's page prints them, the shiba's come from a script of their own.
source "$(dirname "$0")/lib.sh"
shot_begin
out=$NIBBLET_SHOT_DIR

# model  page                             probes from                   the page must log
CHARACTERS=(
  "cat   tests/js/pages/cat-scene.html  console                       daze:act: laugh"
  "shiba tests/js/pages/shiba.html      tests/tools/shiba-probes.mjs  -"
)

for row in "${CHARACTERS[@]}"; do
  read -r model page probes says <<<"$row"
  for what in busy daze muyu portrait; do
    png=$out/$model-$what.png
    shot "$page" "$png" --size 500x500 --query "what=$what"
    size=408
    [ "$what" = portrait ] && size=96
    read -r w h <<<"$(/usr/bin/identify -format '%w %h' "$png")"
    [ "$w $h" = "$size $size" ] || fail "$model $what: picture is ${w}x$h, expected ${size}x$size"
    if [ "${says%%:*}" = "$what" ] && ! grep -q "CONSOLE LOG ${says#*:}$" "$png.console"; then
      fail "$model $what: the page did not log \"${says#*:}\""
    fi
    if [ "$probes" = console ]; then
      expect_probes "$png" "$model $what" < <(sed -n 's/.*CONSOLE LOG probe //p' "$png.console")
    else
      expect_probes "$png" "$model $what" < <(node "$NIBBLET_SOURCE_DIR/$probes" "$what")
    fi
    [ "$PROBES_READ" -ge 6 ] || fail "$model $what: only $PROBES_READ probes"
  done
done
shot_end
