#!/usr/bin/env bash
# Hides many small files with one `selvarin-cli hide` and restores them with one `restore`, on
# tmpfs, under a private home so the real registry is never touched, and reports both times.
#
#   bench/hide_many.sh               # 1,000 files of 4 KiB, 3 repetitions
#   FILES=200 REPS=5 bench/hide_many.sh
#
# Target: 1,000 files hidden in at most 5 s, and restored likewise (medians). Exits 1 when missed.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
files="${FILES:-1000}"
reps="${REPS:-3}"
cli="$root/build/bin/selvarin-cli"
[ -x "$cli" ] || "$root/scripts/build" >&2

base="${BENCH_DIR:-/dev/shm}"
work="$(mktemp -d "$base/selvarin-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config"
mkdir -p "$HOME" "$work/data"

names=()
for ((i = 0; i < files; i++)); do names+=("$work/data/file$i.txt"); done
declare -A times
seconds() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", b - a}'; }
for ((r = 0; r < reps; r++)); do
  for name in "${names[@]}"; do head -c 4096 /dev/urandom > "$name"; done
  start=$(date +%s.%N)
  "$cli" hide "${names[@]}" > /dev/null
  end=$(date +%s.%N)
  times[hide]+="$(seconds "$start" "$end") "
  [ -z "$(ls -A "$work/data")" ] || { echo "files left after hiding" >&2; exit 1; }
  start=$(date +%s.%N)
  "$cli" restore "${names[@]}" > /dev/null
  end=$(date +%s.%N)
  times[restore]+="$(seconds "$start" "$end") "
  [ "$(ls "$work/data" | wc -l)" -eq "$files" ] || { echo "files missing after restoring" >&2; exit 1; }
done

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo "$files files on $(stat -f -c %T "$base") ($base), $reps repetitions, $(nproc) cores"
status=0
for name in hide restore; do
  t="$(echo "${times[$name]}" | median)"
  echo "$name: ${t} s (median of: ${times[$name]})"
  if awk -v t="$t" -v n="$files" 'BEGIN {exit !(t > 5.0 * n / 1000)}'; then
    echo "  MISSED: $name of $files files took more than $(awk -v n="$files" 'BEGIN {print 5.0 * n / 1000}') s"; status=1
  fi
done
exit $status
