#!/usr/bin/env bash
# sample.sh PID...: one line per process of each PID's tree (the process and all its descendants):
#   <pid> <name> <utime+stime in clock ticks> <proportional set size in kB> <private (unique) kB>
# A process that ends while it is read is left out. With SAMPLE_CPU_ONLY=1 both sizes are 0: reading
# them walks each process's page tables, which under load took seconds a process, too slow for the
# CPU windows.
set -u
ps -e -o pid=,ppid= | awk -v roots="$*" '
  { children[$2] = children[$2] " " $1 }
  END {
    n = split(roots, queue, " ")
    for (i = 1; i <= n; i++) {
      print queue[i]
      m = split(children[queue[i]], kids, " ")
      for (j = 1; j <= m; j++) queue[++n] = kids[j]
    }
  }' | while read -r pid; do
  stat=$(cat "/proc/$pid/stat" 2>/dev/null) || continue
  sizes="0 0"
  if [ "${SAMPLE_CPU_ONLY:-0}" != 1 ]; then
    sizes=$(awk '/^Pss:/ { pss = $2 } /^Private_(Clean|Dirty):/ { uss += $2 }
                 END { print pss + 0, uss + 0 }' "/proc/$pid/smaps_rollup" 2>/dev/null) || continue
  fi
  # The executable's name (a browser rewrites its helpers' command lines), with a browser helper's
  # kind: chromium:renderer, chromium:zygote, ...
  name=$(readlink "/proc/$pid/exe" 2>/dev/null) || name=$(cat "/proc/$pid/comm" 2>/dev/null)
  name=${name##*/}
  kind=$(tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null | grep -o -- '--type=[a-z-]*' | head -n 1)
  [ -n "$kind" ] && name="$name:${kind#--type=}"
  # The fields after the command name, which may hold spaces and parentheses.
  rest=${stat##*) }
  read -r -a fields <<< "$rest"
  echo "$pid ${name:-?} $(( fields[11] + fields[12] )) $sizes"
done
