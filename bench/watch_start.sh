#!/usr/bin/env bash
# Starts folder watching on a tree of many files (100,000 by default) and reports the time until
# watching is active and the longest time the event loop was held up meanwhile.
#
#   bench/watch_start.sh            # 100000 files
#   FILES=20000 bench/watch_start.sh
#
# Target: the event loop is never held up longer than 50 ms. Exits 1 when missed.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
files="${FILES:-100000}"
tool="$root/build/bin/watch_start_bench"
[ -x "$tool" ] || cmake --build "$root/build" --target watch_start_bench >&2

work="$(mktemp -d "${TMPDIR:-/tmp}/selvarin-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config"
mkdir -p "$HOME/Documents"

"$tool" "$work" "$files" | tee "$work/result"
blocked=$(sed -n 's/.*start of watching.*longest event-loop block \([0-9]*\) ms/\1/p' "$work/result")
echo "$(nproc) cores, $files files"
if [ -z "$blocked" ] || [ "$blocked" -gt 50 ]; then
  echo "MISSED: the event loop was held up longer than 50 ms"
  exit 1
fi
