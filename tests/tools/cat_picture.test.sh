#!/usr/bin/env bash
# The cat in the whole scene, drawn by the real engine: busy at full typing intensity, daze in the
# middle of an idle action, muyu glancing aside, and the model card's portrait. The page prints
# probes worked out from where the renderer put the head and body; each must hold in the picture.
source "$(dirname "$0")/lib.sh"
shot_begin
out=$NIBBLET_SHOT_DIR

for what in busy daze muyu portrait; do
  png=$out/cat-$what.png
  shot tests/js/pages/cat-scene.html "$png" --size 500x500 --query "what=$what"
  if [ "$what" = daze ] && ! grep -q "CONSOLE LOG act: laugh$" "$png.console"; then
    fail "daze: the second daze does not play the laugh"
  fi
  expect_probes "$png" "$what" < <(sed -n 's/.*CONSOLE LOG probe //p' "$png.console")
  [ "$PROBES_READ" -ge 6 ] || fail "$what: the page printed only $PROBES_READ probes"
done
shot_end
