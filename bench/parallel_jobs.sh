#!/usr/bin/env bash
# Encrypts many small files with `selvarin-cli encrypt --jobs 1` and `--jobs 2` in the same run,
# alternating the two, and reports the speed-up. Key derivation dominates small files, so the work
# is bound by the processor and should spread over both cores.
#
#   bench/parallel_jobs.sh                 # 200 files of 64 KiB, 5 repetitions
#   FILES=100 SIZE_KIB=16 REPS=3 bench/parallel_jobs.sh
#
# Target on 2 cores: --jobs 2 at least 1.8x as fast as --jobs 1 (medians). Exits 1 when missed.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
files="${FILES:-200}"
size_kib="${SIZE_KIB:-64}"
reps="${REPS:-5}"
cli="$root/build/bin/selvarin-cli"
[ -x "$cli" ] || "$root/scripts/build" >&2

work="$(mktemp -d "${TMPDIR:-/tmp}/selvarin-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir "$work/data"
for ((i = 0; i < files; i++)); do
  head -c "$((size_kib * 1024))" /dev/urandom > "$work/data/file$i.bin"
done
printf 'benchmark password' > "$work/password"

declare -A times
measure() { # jobs
  rm -f "$work"/data/*.encrypted
  local start end
  start=$(date +%s.%N)
  "$cli" encrypt --jobs "$1" --password-file "$work/password" "$work"/data/*.bin >/dev/null
  end=$(date +%s.%N)
  times[$1]+="$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.3f", b - a}') "
}

measure 2 # warm-up
times[2]=""
for ((r = 0; r < reps; r++)); do
  measure 1
  measure 2
done

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
one="$(echo "${times[1]}" | median)"
two="$(echo "${times[2]}" | median)"
speedup="$(awk -v a="$one" -v b="$two" 'BEGIN {printf "%.2f", a / b}')"
echo "$files files of $size_kib KiB, $reps repetitions, $(nproc) cores"
echo "--jobs 1: ${one} s (median of: ${times[1]})"
echo "--jobs 2: ${two} s (median of: ${times[2]})"
echo "speed-up: ${speedup}x"
if awk -v s="$speedup" 'BEGIN {exit !(s < 1.8)}'; then
  echo "MISSED: the speed-up is below 1.8x"
  exit 1
fi
