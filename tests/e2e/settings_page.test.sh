# The settings page in the real program. First the build whose deployment addresses point at a
# local test server (started and stopped here): the page reports ready; the size slider changed from
# the keyboard is stored and resizes the pet; a wheel notch over the pet moves the slider; each
# model card changes model_id; the site link opens; the update check finds a newer version and its
# download opens; one click on 提交反馈 posts the record once, after the preflight; Escape closes
# the tip dialog, then the window, and the next opening loads the page afresh. Then the default
# build: feedback goes to the clipboard and nothing is requested. Screenshots of every pane and of
# the tip dialog are kept. Under a compositing manager, as on a desktop, with the frames extension
# (the default frame path): after each change of size or character the pet is on the screen and no
# web process has ended.
source "$(dirname "$0")/lib.sh"
e2e_start_x
e2e_start_compositor
NIBBLET_SERVED_BIN=$(with_frames_extension "$NIBBLET_SERVED_BIN")

source "$(dirname "$0")/settings_lib.sh"
start_deploy_server
# The version the build gave the program, which the page reports.
version=$(sed -n 's/.*kAppVersion = "\(.*\)";.*/\1/p' "${NIBBLET_BUILD_DIR:?}/generated/app/version.h")
[ -n "$version" ] || fail "no version in the build's generated/app/version.h"

# Links go to a stand-in for xdg-open that writes them down.
mkdir -p "$E2E_WORK/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s/opened.txt"\n' "$E2E_WORK" > "$E2E_WORK/bin/xdg-open"
chmod +x "$E2E_WORK/bin/xdg-open"
export PATH="$E2E_WORK/bin:$PATH"

e2e_write_config '{"model_id": "none"}'
e2e_start "$NIBBLET_SERVED_BIN"
open_settings_page "$NIBBLET_SERVED_BIN" 1
pet=$(wait_window "认真的团子")
shot pane-prefs

# The size slider from the keyboard: Tab past the four tabs, then one step right.
focus_settings
xdotool key Tab Tab Tab Tab Tab Right
wait_for_config scale 0.7 15
wait_for_size "$pet" 238 238 15
expect_pet_shown "the size slider one step right" "$pet"
value_text="60x24+$((sx + 520))+$((sy + 30))"
shot scale-070
before=$(crop_sum "$E2E_ARTIFACTS/scale-070.png" "$value_text")

# A wheel notch over the pet: 0.65 is stored and the settings page follows; the next step right
# from the slider then gives 0.7 again (it would give 0.75 had the slider stayed at 0.7).
read -r px py pw ph <<< "$(window_geometry "$pet")"
# --sync: the click goes out once the X server has the pointer over the pet.
xdotool mousemove --sync $((px + pw / 2)) $((py + ph / 2))
xdotool click 5
wait_for_config scale 0.65 15
wait_region scale-065 "$value_text" != "$before" || fail "the value text did not follow the wheel"
wait_for_size "$pet" 221 221 15
expect_pet_shown "a wheel notch over the pet" "$pet"
focus_settings
xdotool key Right
wait_for_config scale 0.7 15
wait_region scale-070-again "$value_text" = "$before" || fail "the value text does not show 0.70"
wait_for_size "$pet" 238 238 15
expect_pet_shown "the size slider one step right again" "$pet"

# One card per model, in the registry's order, two to a row; each click stores its id.
tab 1
shot pane-models
i=0
for id in $(cd "$NIBBLET_SOURCE_DIR" && node --input-type=module -e \
    'const { MODELS } = await import("./ui/models.js"); console.log(MODELS.map((m) => m.id).join(" "))'); do
  at $(( 296 + 188 * (i % 2) )) $(( 110 + 165 * (i / 2) ))
  wait_for_config model_id "\"$id\"" 15
  expect_pet_shown "the character $id" "$pet"
  i=$((i + 1))
done
[ "$i" -ge 1 ] || fail "no model in the registry"

# The site link opens the folder of version.json; the update check against the test server finds
# a newer version and its download.
tab 2
at 544 89
wait_for_file "$E2E_WORK/opened.txt" 15
[ "$(cat "$E2E_WORK/opened.txt")" = "http://127.0.0.1:$port/site/" ] || fail "the site link opened $(cat "$E2E_WORK/opened.txt")"
at 544 133
for i in $(seq 1 50); do
  shot pane-about
  [ "$(pixel "$E2E_ARTIFACTS/pane-about.png" $((sx + 568)) $((sy + 133)))" = "179,84,63,255" ] && break
done
[ "$(server_count GET)" -eq 1 ] || fail "the update check made $(server_count GET) requests"
grep -q '"path":"/site/version.json","origin":"nibblet://app"' "$server_log" || fail "version.json was not asked for from the pages' origin"
[ "$(pixel "$E2E_ARTIFACTS/pane-about.png" $((sx + 568)) $((sy + 133)))" = "179,84,63,255" ] || fail "no download button"
at 568 133
for i in $(seq 1 50); do [ "$(wc -l < "$E2E_WORK/opened.txt")" -ge 2 ] && break; sleep 0.1; done
[ "$(sed -n 2p "$E2E_WORK/opened.txt")" = "http://127.0.0.1:$port/site/download/Nibblet-Setup.exe" ] \
  || fail "the download opened $(sed -n 2p "$E2E_WORK/opened.txt")"

# Feedback: one click, one preflight, one post of the record in key order.
tab 3
type_into 394 75 "the pet froze twice today"
type_into 394 223 "tester@example.com"
shot pane-feedback
at 538 272
for i in $(seq 1 100); do [ "$(server_count POST)" -ge 1 ] && break; sleep 0.1; done
sleep 1
[ "$(server_count POST)" -eq 1 ] || fail "$(server_count POST) posts for one click"
[ "$(server_count OPTIONS)" -ge 1 ] || fail "no preflight before the post"
node -e '
  const lines = require("fs").readFileSync(process.argv[1], "utf8").trim().split("\n").map(JSON.parse);
  const post = lines.find((l) => l.method === "POST");
  const preflight = lines.find((l) => l.method === "OPTIONS");
  const record = JSON.parse(post.body);
  const problems = [];
  if (post.path !== "/api/collections/nb_feedback/records") problems.push(`path ${post.path}`);
  if (post.origin !== "nibblet://app" || post.type !== "application/json") problems.push(`origin ${post.origin} type ${post.type}`);
  if (lines.indexOf(preflight) > lines.indexOf(post) || preflight.preflight !== "POST") problems.push("preflight");
  if (Object.keys(record).join() !== "message,contact,version,os") problems.push(`keys ${Object.keys(record)}`);
  if (record.message !== "the pet froze twice today" || record.contact !== "tester@example.com") problems.push(post.body);
  if (record.version !== process.argv[2] || !/WebKit/.test(record.os)) problems.push(`version ${record.version} os ${record.os}`);
  if (problems.length) { console.error(problems.join("; ")); process.exit(1); }
' "$server_log" "$version" || fail "the feedback post is not the record: $(cat "$server_log")"
shot feedback-sent

# The tip dialog (the build's tip image); Escape closes it, a second Escape the window.
dialog_area="200x150+$((sx + 210))+$((sy + 120))"
plain=$(crop_sum "$E2E_ARTIFACTS/feedback-sent.png" "$dialog_area")
at 455 272
wait_region tip-dialog "$dialog_area" != "$plain" || fail "no tip dialog"
focus_settings
xdotool key Escape
wait_region tip-closed "$dialog_area" = "$plain" || fail "Escape left the tip dialog open"
[ -n "$(find_window "认真的团子 · 设置")" ] || fail "the first Escape closed the window"
xdotool key Escape
for i in $(seq 1 50); do [ -z "$(find_window "认真的团子 · 设置")" ] && break; sleep 0.1; done
[ -z "$(find_window "认真的团子 · 设置")" ] || fail "Escape did not close the settings window"
kill -0 "$E2E_PID" || fail "the program ended with its settings window"

# Opened again: a new window with the page loaded afresh.
open_settings_page "$NIBBLET_SERVED_BIN" 2
expect_watchdog_quiet 1
expect_no_web_process_end "the settings window opened again"
kill "$E2E_PID"
wait "$E2E_PID" 2>/dev/null || true

# The default build: no addresses. Feedback goes to the clipboard, the update check asks nobody.
requests=$(wc -l < "$server_log")
rm -f "$E2E_LOG"
e2e_start "$NIBBLET_BIN"
open_settings_page "$NIBBLET_BIN" 1
tab 2
at 544 133
shot default-about
tab 3
type_into 394 75 "copy this please"
at 538 272
for i in $(seq 1 50); do
  copied=$(xclip -o -selection clipboard 2>/dev/null || true)
  [ -n "$copied" ] && break
  sleep 0.1
done
shot default-feedback-copied
expected=$(printf '认真的团子 反馈\n版本：v%s\n系统：%s\n联系方式：（未填写）\n\ncopy this please' "$version" \
  "$(printf '%s' "$copied" | sed -n 3p | sed 's/^系统：//')")
[ "$copied" = "$expected" ] || fail "the clipboard holds '$copied'"
printf '%s' "$copied" | sed -n 3p | grep -q 'WebKit' || fail "no user agent in the copied form"
at 455 272
shot default-tip-dialog
[ "$(wc -l < "$server_log")" -eq "$requests" ] || fail "the default build made requests"
