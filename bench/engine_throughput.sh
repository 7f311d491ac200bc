#!/usr/bin/env bash
# Times selvarin-cli encrypt and decrypt of one large random file on tmpfs against cp of the same
# file and against `openssl enc -aes-256-ctr -pbkdf2 -iter 100000`, alternating the commands in
# every repetition so that they share the machine's state, and reads peak memory.
#
#   bench/engine_throughput.sh            # 1 GiB, 5 repetitions after one warm-up round
#   SIZE_MIB=256 REPS=3 bench/engine_throughput.sh
#
# Targets: encrypt and decrypt each within 1.3x of cp (medians); peak memory (largest RSS, as
# /usr/bin/time reports it) of each at most 32 MiB.
# Exits 1 when a target is missed.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
size_mib="${SIZE_MIB:-1024}"
reps="${REPS:-5}"
cli="$root/build/bin/selvarin-cli"
[ -x "$cli" ] || "$root/scripts/build" >&2

base="${BENCH_DIR:-/dev/shm}"
if [ "$(stat -f -c %T "$base")" != "tmpfs" ]; then
  echo "$base is not a tmpfs; set BENCH_DIR to one" >&2
  exit 2
fi
work="$(mktemp -d "$base/selvarin-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

head -c "$((size_mib * 1024 * 1024))" /dev/urandom > "$work/data.bin"
printf 'benchmark password' > "$work/password"

declare -A times memory
measure() { # name command...
  local name="$1"; shift
  local out
  /usr/bin/time -o "$work/time" -f '%e %M' "$@" >/dev/null 2>&1
  out="$(tail -n 1 "$work/time")"
  times[$name]+="${out% *} "
  memory[$name]+="${out#* } "
}

round() {
  rm -f "$work/copy.bin" "$work/data.bin.encrypted" "$work/plain" "$work/plain.encrypted" \
        "$work/openssl.enc" "$work/openssl.dec"
  measure cp cp "$work/data.bin" "$work/copy.bin"
  measure encrypt "$cli" encrypt --password-file "$work/password" "$work/data.bin"
  mv "$work/data.bin.encrypted" "$work/plain.encrypted"
  measure decrypt "$cli" decrypt --password-file "$work/password" "$work/plain.encrypted"
  cmp -s "$work/plain" "$work/data.bin" || { echo "decrypted file differs" >&2; exit 1; }
  measure openssl-enc openssl enc -aes-256-ctr -pbkdf2 -iter 100000 -pass "file:$work/password" \
    -in "$work/data.bin" -out "$work/openssl.enc"
  measure openssl-dec openssl enc -d -aes-256-ctr -pbkdf2 -iter 100000 -pass "file:$work/password" \
    -in "$work/openssl.enc" -out "$work/openssl.dec"
}

round # warm-up: first writes to a fresh tmpfs cost page allocations that later rounds do not
for name in "${!times[@]}"; do times[$name]=""; memory[$name]=""; done
for ((i = 0; i < reps; i++)); do round; done

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
max() { tr ' ' '\n' | grep -v '^$' | sort -g | tail -n 1; }

cp_median="$(echo "${times[cp]}" | median)"
echo "File: ${size_mib} MiB on $(df -h "$base" | awk 'NR==2 {print $1}') ($base), $reps repetitions, $(nproc) cores"
printf '%-12s %10s %8s %14s\n' command "median s" "x cp" "peak RSS MiB"
status=0
for name in cp encrypt decrypt openssl-enc openssl-dec; do
  t="$(echo "${times[$name]}" | median)"
  m="$(echo "${memory[$name]}" | max)"
  ratio="$(awk -v a="$t" -v b="$cp_median" 'BEGIN {printf "%.2f", a / b}')"
  printf '%-12s %10s %8s %14s\n' "$name" "$t" "$ratio" "$(awk -v k="$m" 'BEGIN {printf "%.1f", k / 1024}')"
  if [[ "$name" == encrypt || "$name" == decrypt ]]; then
    if awk -v r="$ratio" 'BEGIN {exit !(r > 1.3)}'; then
      echo "  MISSED: $name is more than 1.3x cp"; status=1
    fi
    if [ "$m" -gt $((32 * 1024)) ]; then
      echo "  MISSED: $name peak memory is over 32 MiB"; status=1
    fi
  fi
done
exit $status
