#!/usr/bin/env bash
# Drops many small files into a folder watched by `selvarin-cli watch run` and times until the last
# container exists, against `selvarin-cli encrypt --jobs 2` of the same files in the same run.
#
#   bench/auto_encryption.sh                 # 1000 files of 16 KiB
#   FILES=300 bench/auto_encryption.sh
#
# Target: watching within 1.3x of the command-line batch plus the one-second settle delay.
# Exits 1 when missed.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
files="${FILES:-1000}"
size_kib="${SIZE_KIB:-16}"
cli="$root/build/bin/selvarin-cli"
[ -x "$cli" ] || "$root/scripts/build" >&2

work="$(mktemp -d "${TMPDIR:-/tmp}/selvarin-bench.XXXXXX")"
cleanup() { [ -n "${watcher:-}" ] && kill -INT "$watcher" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
mkdir -p "$work/source" "$work/batch" "$work/watched" "$work/home/Documents"
for ((i = 0; i < files; i++)); do
  head -c "$((size_kib * 1024))" /dev/urandom > "$work/source/file$i.bin"
done
printf 'benchmark key' > "$work/key"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config"
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", b - a}'; }

# The command-line batch.
cp "$work"/source/* "$work/batch/"
start=$(now)
"$cli" encrypt --jobs 2 --password-file "$work/key" "$work"/batch/*.bin >/dev/null
batch=$(elapsed "$start" "$(now)")

# The watcher: files moved in at once, as a download or a copy tool would finish them.
"$cli" watch add "$work/watched" --password-file "$work/key" >/dev/null 2>&1
"$cli" watch run >/dev/null 2>&1 &
watcher=$!
sleep 1
start=$(now)
mv "$work"/source/* "$work/watched/"
while [ "$(find "$work/watched" -name '*.encrypted' | wc -l)" -lt "$files" ]; do
  sleep 0.05
done
watched=$(elapsed "$start" "$(now)")

limit=$(awk -v b="$batch" 'BEGIN {printf "%.2f", 1.3 * b + 1.0}')
echo "$files files of $size_kib KiB, $(nproc) cores"
echo "selvarin-cli encrypt --jobs 2: ${batch} s"
echo "watched folder, until the last container: ${watched} s (target at most ${limit} s)"
if awk -v w="$watched" -v l="$limit" 'BEGIN {exit !(w > l)}'; then
  echo "MISSED: watching is slower than 1.3x the batch plus the settle delay"
  exit 1
fi
