# A larger frame channel that the web process cannot map (as under a memory limit: a preload fails
# the mapping of any channel beyond the first size) after the native path went live: a scale
# factor of 4, the pet wheeled from 1.3 (1768 pixels, frames through the first channel) to 2.0
# (2720 pixels, which need the larger one). The window says once that the frames go through the
# web view; the page hands no frame over from then on (under a memory limit, the memory that
# reading its frames back and the canvas it drew them into hold is what the web view needs to show
# them); and the screen of the see-through window shows the pet drawn there: at 2720 pixels, and
# again after the wheel takes it back down to 1.2 (1632 pixels), which the first channel's size
# would hold.
source "$(dirname "$0")/lib.sh"
e2e_start_x -screen 0 3000x3000x24
e2e_start_compositor
e2e_write_config '{"debug_dump": true, "scale": 1.3}'
export GDK_SCALE=4
# Channels of up to 29 MB map (the pet on its way up takes several); the one for 2720 × 2720 pixels
# (29.6 MB) does not.
handed_over=$E2E_WORK/handed-over
LD_PRELOAD=$NIBBLET_BROKEN_DIR/libno_frame_channel.so NIBBLET_E2E_CHANNEL_MAP_LIMIT=29000000 \
  NIBBLET_E2E_HANDED_OVER=$handed_over e2e_start "$NIBBLET_BIN"
win=$(wait_for_window "认真的团子" 30)
wait_for_log 'window `main`: see-through' 30
wait_for_log 'window `main`: frame path: native, its web extension answered' 60
wait_for_size "$win" 1768 1768 60
wait_for_input_listener
expect_pet_shown "native at 1768 pixels" "$win"

webview_line='window `main`: frame path: webview \('
refused="${webview_line}the web process could not make a frame channel: Cannot allocate memory\)"
wheel_to_scale "$win" 2
wait_for_size "$win" 2720 2720 60
wait_for_log "$refused" 60
# The page heard it with the frame that found no channel, before the window logged it.
refused_at=$(cat "$handed_over")
next_dump "$E2E_WORK/after.png" 20
next_dump "$E2E_WORK/after.png" 20
[ "$(cat "$handed_over")" = "$refused_at" ] \
  || fail "the page went on handing its frames over: $refused_at when the channel was refused," \
    "$(cat "$handed_over") two frame dumps later"
# WebKit takes its composited path now, which on a loaded machine takes a while at this size.
expect_pet_shown "the frame channel refused at 2720 pixels" "$win" 90

wheel_to_scale "$win" 1.2
wait_for_size "$win" 1632 1632 60
expect_pet_shown "wheeled back to 1632 pixels" "$win" 60

[ "$(count_log "$webview_line")" = 1 ] \
  || fail "not one webview line: $(grep -E 'frame path' "$E2E_LOG" | tr '\n' ' ')"
[ "$(count_log "$refused")" = 1 ] || fail "the refused channel is not the reason given"
echo "$(grep -E 'frame path' "$E2E_LOG" | tr '\n' ' ')"
