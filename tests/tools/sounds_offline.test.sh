#!/usr/bin/env bash
# Each sound of the sound kit rendered offline by the real engine: audible, and dying away in time.
source "$(dirname "$0")/lib.sh"
shot_begin
json=$NIBBLET_SHOT_DIR/sounds.json
shot tests/js/pages/sounds.html "$json"
node "$NIBBLET_SOURCE_DIR/tests/js/pages/sounds.check.mjs" "$json"
