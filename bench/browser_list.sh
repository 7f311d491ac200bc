#!/usr/bin/env bash
# Lists many containers (10,000 by default) in the Encrypted Files screen on the offscreen
# platform and reports the memory growth, the time to the first painted rows, the longest
# event-loop block and whether the list opened any listed file.
#
#   bench/browser_list.sh              # 10000 containers
#   ROWS=200 bench/browser_list.sh
#   SCREENSHOT=/tmp/list.png bench/browser_list.sh
#
# Targets: at most 50 MB more (for 10,000 rows), no listed file opened. Exits 1 when missed.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
rows="${ROWS:-10000}"
tool="$root/build/bin/browser_list_bench"
[ -x "$tool" ] || cmake --build "$root/build" --target browser_list_bench >&2

work="$(mktemp -d "${TMPDIR:-/tmp}/selvarin-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME/Documents" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

"$tool" "$work" "$rows" ${SCREENSHOT:+"$SCREENSHOT"} | tee "$work/result"
growth=$(sed -n 's/.*growth \([0-9.]*\) MB.*/\1/p' "$work/result")
opens=$(sed -n 's/listed files opened \([0-9]*\) times/\1/p' "$work/result")
echo "$(nproc) cores, $rows rows"
limit=50
if [ -z "$growth" ] || awk -v g="$growth" -v l="$limit" 'BEGIN { exit !(g > l) }'; then
  echo "MISSED: the window grew by more than $limit MB"
  exit 1
fi
if [ "$opens" != "0" ]; then
  echo "MISSED: the list opened listed files"
  exit 1
fi
