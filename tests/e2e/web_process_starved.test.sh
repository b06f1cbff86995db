# A web process that is only slow is not ended: held to almost no CPU for 50 s (all its threads on
# one core at the idle scheduling class, beside busy loops on that core), it does not answer, and
# the watch, which counts only the time it could have run, leaves it alone; once the load is gone
# the pet moves again. The same web process, stopped, is ended within the limit all the same.
source "$(dirname "$0")/lib.sh"
e2e_start_x
e2e_start_compositor
e2e_write_config '{"debug_dump": true}'
hang_line='window `main`: the web process stopped answering for [0-9]+ s and was ended, reloading the page'
pet_title="认真的团子"

e2e_start "$NIBBLET_BIN"
pet=$(wait_for_window "$pet_title" 20)
expect_pet_shown "the start" "$pet"
wait_for_input_listener
web=$(web_process)
# Three busy loops on the core, each of the normal class: the web process gets about a thousandth
# of it.
taskset -a -p -c 0 "$web" > /dev/null
chrt -a -i -p 0 "$web"
busy=()
for i in 1 2 3; do
  taskset -c 0 bash -c 'while :; do :; done' &
  busy+=($!)
  E2E_PIDS+=($!)
done
starved_at=$(date +%s)
while [ $(($(date +%s) - starved_at)) -lt 50 ]; do
  xdotool key a
  sleep 1
done
kill "${busy[@]}"
chrt -a -o -p 0 "$web"
[ "$(count_log "$hang_line")" = 0 ] || fail "a web process that was only starved was ended: $(log_lines_after 0 'stopped answering')"
[ -d "/proc/$web" ] || fail "the starved web process is gone"
pet_moves "after 50 s without a CPU" 60
[ "$(count_log "$hang_line")" = 0 ] || fail "a web process that was only starved was ended: $(log_lines_after 0 'stopped answering')"
# Stopped, it is ended: asked at most 2 s on, ended 30 s after that, later under load (46 s was
# seen with seven end-to-end tests at once).
kill -STOP "$web"
stopped_at=$(date +%s)
wait_for_count "$hang_line" 1 90
echo "the stopped web process was ended $(($(date +%s) - stopped_at)) s after it stopped"
pet_moves "after the stopped web process was ended" 60
