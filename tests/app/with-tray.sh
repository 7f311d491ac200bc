#!/usr/bin/env bash
# Runs a test binary on a real X display with a real system tray: Xvfb with trayer embedding
# tray icons. Without Xvfb or trayer the test binary runs as it is and skips what needs a tray.
set -u
if ! command -v Xvfb >/dev/null || ! command -v trayer >/dev/null; then
  exec "$@"
fi
display=""
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || exec "$@"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$tray" "$xvfb" 2>/dev/null; wait 2>/dev/null' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
DISPLAY="$display" trayer >/dev/null 2>&1 &
tray=$!
sleep 1
DISPLAY="$display" "$@"
