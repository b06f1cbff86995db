# Another X client destroys the program's windows the moment they are mapped, round after round,
# with every core kept busy: the settings window while its page loads, the tray icon's window as it
# docks in a running tray, and every window but the pet. GTK, WebKit and cairo keep sending
# requests about such a window until its destroy notice is read, and some of the errors arrive
# while GDK has one of its own error traps pushed. None of it may end the program.
source "$(dirname "$0")/lib.sh"
e2e_start_x
title="认真的团子 · 设置"
pet="认真的团子"
settings_rounds=12
tray_starts=3

# The busy loops and the destroyers outlive each program run (e2e_stop forgets E2E_PIDS).
helpers=()
trap 'kill "${helpers[@]}" 2>/dev/null || true; e2e_cleanup' EXIT
for i in $(seq 1 "$(nproc)"); do
  ( while :; do :; done ) &
  helpers+=("$!")
done

# start_destroyer NAME ARGS...: runs window_destroyer in the background until it listens.
start_destroyer() {
  local name=$1 i
  shift
  "$NIBBLET_WINDOW_DESTROYER" "$@" > "$E2E_WORK/$name.txt" 2>&1 &
  helpers+=("$!")
  eval "${name}_pid=$!"
  for i in $(seq 1 100); do
    grep -q '^ready$' "$E2E_WORK/$name.txt" && return 0
    sleep 0.1
  done
  fail "$name: the destroyer did not start: $(cat "$E2E_WORK/$name.txt")"
}

destroyed_count() { grep -c '^destroyed' "$E2E_WORK/$1.txt" || true; }

# expect_alive WHAT: the program still runs and reported no X error.
expect_alive() {
  kill -0 "$E2E_PID" 2>/dev/null \
    || fail "$1: the program ended: $(grep -A4 'X Window System error' "$E2E_WORK/stderr.txt" | tr '\n' ' ')"
  ! grep -q "X Window System error" "$E2E_WORK/stderr.txt" || fail "$1: an X error was reported"
}

# open_settings N: asks the running program (a second copy) for its settings window until it has
# created N of them (a request that meets the previous window, not yet closed, is asked again).
open_settings() {
  local want=$1 i
  for i in $(seq 1 5); do
    expect_alive "before asking for settings window $want"
    timeout 20 "$NIBBLET_BIN"
    for _ in $(seq 1 30); do
      [ "$(count_log 'open_settings: window created')" -ge "$want" ] && return 0
      sleep 0.1
    done
  done
  fail "settings window $want was not created"
}

# wait_for_destroyed NAME N: waits until the destroyer NAME has destroyed N windows.
wait_for_destroyed() {
  local i
  for i in $(seq 1 200); do
    [ "$(destroyed_count "$1")" -ge "$2" ] && return 0
    kill -0 "$E2E_PID" 2>/dev/null || return 0
    sleep 0.05
  done
  fail "$1: $2 windows were not destroyed: $(cat "$E2E_WORK/$1.txt")"
}

# The tray icon's window as it docks, then the settings window as its page loads.
start_destroyer tray tray
start_destroyer titled titled "$title"
e2e_start "$NIBBLET_BIN"
wait_for_destroyed tray 1
sleep 1
expect_alive "tray icon destroyed as it docked"
for round in $(seq 1 "$settings_rounds"); do
  open_settings "$round"
  wait_for_destroyed titled "$round"
  sleep 0.$((RANDOM % 5))
  expect_alive "settings window $round destroyed as it appeared"
done

# The tray icon again, from the start of a fresh program each time; then every window but the
# pet's, the settings windows as they come.
kill "$titled_pid"
for start in $(seq 1 "$tray_starts"); do
  e2e_stop
  e2e_start "$NIBBLET_BIN"
  wait_for_destroyed tray $((start + 1))
  sleep 1
  expect_alive "tray icon destroyed as it docked (start $start)"
  pet_window=$(wait_for_window "$pet" 30 --onlyvisible)
  start_destroyer "all_but_$start" all-but "$pet_window"
  for round in 1 2; do
    open_settings "$round"
    wait_for_destroyed "all_but_$start" "$round"
    sleep 0.2
  done
  sleep 1
  expect_alive "every window but the pet destroyed (start $start)"
  kill "$(eval echo "\$all_but_${start}_pid")"
  [ "$(window_id "$pet")" = "$pet_window" ] || fail "the pet window went"
done

# The program goes on: its settings window opens again and its page reports ready.
kill "$tray_pid"
open_settings 3
wait_for_log "settings ready" 30
expect_alive "after the last round"
echo "vanished_window_race: $settings_rounds settings windows, $((tray_starts + 1)) tray icons and" \
  "$(cat "$E2E_WORK"/all_but_*.txt | grep -c '^destroyed') other windows destroyed;" \
  "$(count_log 'x11: (window|picture) 0x') ignored error line(s) in the last run"
