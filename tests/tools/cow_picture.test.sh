#!/usr/bin/env bash
# The cow drawn by the real engine: head in three looks and the portrait, probed pixel by pixel.
source "$(dirname "$0")/lib.sh"
shot_begin
out=$NIBBLET_SHOT_DIR
WHITE=(255 255 255 255)
CLEAR=(0 0 0 0)

for look in head daze muyu; do
  png=$out/cow-$look.png
  shot tests/js/pages/cow.html "$png" --query "what=$look"
  # 240 x 240 canvas, head centre at (120, 120); head radii about 51 x 48 px.
  expect_pixel "$png" 120 120 "${WHITE[@]}" 6 "$look: head colour at the centre"
  for corner in "0 0" "239 0" "0 239" "239 239"; do
    # shellcheck disable=SC2086
    expect_pixel "$png" $corner "${CLEAR[@]}" 0 "$look: transparent corner $corner"
  done
  expect_pixel "$png" 120 140 242 239 231 255 6 "$look: muzzle"
  expect_pixel "$png" 71 95 229 224 212 255 10 "$look: inner left ear"
done
expect_dark "$out/cow-head.png" 95 108 70 "busy: left eye is ink"
expect_pixel "$out/cow-muyu.png" 167 136 255 155 61 255 40 "muyu: lit end of the cigarette"

png=$out/cow-portrait.png
shot tests/js/pages/cow.html "$png" --query what=portrait
expect_pixel "$png" 48 53 "${WHITE[@]}" 6 "portrait: head colour at the centre"
for corner in "0 0" "95 0" "0 95" "95 95"; do
  # shellcheck disable=SC2086
  expect_pixel "$png" $corner "${CLEAR[@]}" 0 "portrait: transparent corner $corner"
done
expect_pixel "$png" 48 62 242 239 231 255 8 "portrait: muzzle"
expect_dark "$png" 39 50 90 "portrait: left eye is ink"
shot_end
