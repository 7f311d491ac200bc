#!/usr/bin/env bash
# Starts the real program on an X display (Xvfb) as a user starts it and reports, per round, the
# time from the launch to its first visible window, and its memory once logged in and idle. Each
# round is a new process with a fresh private home holding one account, so nothing of a round
# carries into the next but the system's file cache.
#
#   bench/window_start.sh              # 5 rounds
#   REPS=9 IDLE_SECONDS=5 bench/window_start.sh
#
# Targets (medians): first window within 300 ms; at most 60 MB resident after login. Exits 1 when
# missed. Needs Xvfb and xdotool (scripts/setup installs them).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
reps="${REPS:-5}"
idle="${IDLE_SECONDS:-3}"
program="$root/build/bin/selvarin"
seed="$root/build/bin/SeedAccount"
[ -x "$program" ] && [ -x "$seed" ] ||
  cmake --build "$root/build" --target selvarin SeedAccount >&2

work="$(mktemp -d "${TMPDIR:-/tmp}/selvarin-bench.XXXXXX")"
xvfb="" app=""
cleanup() {
  for pid in $app $xvfb; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 300); do grep -q '[0-9]' "$work/display" && break; sleep 0.1; done
export DISPLAY=":$(tr -dc 0-9 <"$work/display")"
unset QT_QPA_PLATFORM
# No session bus: the program must not wait on one, nor start one that outlives the round.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus"

shown() { xdotool search --onlyvisible --classname '^selvarin$' >/dev/null 2>&1; }
milliseconds() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.0f", (b - a) * 1000}'; }
# Resident and proportional set sizes, in MB, from the kernel's summary of the process's mappings.
memoryOf() { awk '/^Rss:/ {r = $2} /^Pss:/ {p = $2} END {printf "%.1f %.1f", r / 1024, p / 1024}' \
  "/proc/$1/smaps_rollup"; }

starts="" residents="" proportionals=""
for ((r = 0; r < reps; r++)); do
  export HOME="$work/home$r"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
  export XDG_CACHE_HOME="$HOME/.cache" XDG_RUNTIME_DIR="$work/runtime$r"
  mkdir -p "$HOME/Documents" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  "$seed" alice 'secret pass' >/dev/null

  begin=$EPOCHREALTIME
  "$program" >"$work/program$r.log" 2>&1 &
  app=$!
  # Polled as fast as xdotool answers (a few milliseconds), which bounds the resolution.
  until shown; do
    kill -0 "$app" 2>/dev/null || { echo "the program ended before it showed a window" >&2; exit 1; }
  done
  end=$EPOCHREALTIME
  starts+="$(milliseconds "$begin" "$end") "

  window=$(xdotool search --onlyvisible --classname '^selvarin$' | head -1)
  xdotool windowfocus --sync "$window"
  xdotool key ctrl+a
  xdotool type --delay 10 alice
  xdotool key Tab ctrl+a
  xdotool type --delay 10 'secret pass'
  xdotool key Return
  for _ in $(seq 600); do grep -q '^HomePage initialized' "$work/program$r.log" && break; sleep 0.1; done
  grep -q '^HomePage initialized' "$work/program$r.log" ||
    { echo "the login did not reach the home screen" >&2; exit 1; }
  sleep "$idle"
  read -r rss pss <<<"$(memoryOf "$app")"
  residents+="$rss "
  proportionals+="$pss "
  kill "$app"
  wait "$app" 2>/dev/null || true
  app=""
done

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
start=$(echo "$starts" | median)
rss=$(echo "$residents" | median)
pss=$(echo "$proportionals" | median)
echo "$reps rounds, $(nproc) cores, Xvfb"
echo "first window: ${start} ms (median of: ${starts})"
echo "idle after login: ${rss} MB resident, ${pss} MB proportional (medians; resident: ${residents})"
status=0
if [ "$start" -gt 300 ]; then
  echo "  MISSED: the first window took more than 300 ms"; status=1
fi
if awk -v m="$rss" 'BEGIN {exit !(m > 60)}'; then
  echo "  MISSED: more than 60 MB resident after login"; status=1
fi
exit $status
