#!/usr/bin/env bash
# The real program on a real X display with a real tray, driven as a user drives it: it logs in
# with the keyboard, opens a dialog, closes it with a pointer click beside it, and quits from the
# tray icon's menu. Passes when the program ends by "Quit Selvarin" with status 0.
# Everything it starts and writes lives in one temporary folder (a private home included) and is
# gone when it ends. Without Xvfb, trayer, xdotool or xwininfo it is skipped.
# Usage: real-pointer.sh PROGRAM SEED_ACCOUNT
set -u
program=$1
seed=$2

for tool in Xvfb trayer xdotool xwininfo; do
  if ! command -v "$tool" >/dev/null; then
    echo "[  SKIPPED ] $tool is missing (scripts/setup installs it)"
    exit 0
  fi
done

work=$(mktemp -d)
xvfb="" tray="" app=""
cleanup() {
  for pid in $app $tray $xvfb; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
  echo "FAILED: $*"
  echo "--- program output ---"
  tail -40 "$work/program.log" 2>/dev/null
  echo "--- windows ---"
  xwininfo -root -tree 2>/dev/null | grep -v '(has no name)'
  exit 1
}

# within SECONDS COMMAND...: polls until the command succeeds; generous, for a loaded machine.
within() {
  local limit=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$limit" ] || return 1
    sleep 0.2
  done
}

# A private home: the program's preferences, documents, runtime folder and temporary files live
# there only. No session bus: with one, Qt would hand the icon to a D-Bus tray host (if the bus
# has one) instead of docking it in trayer, and without an address it could start a bus daemon
# that outlives the test.
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
export XDG_CACHE_HOME="$HOME/.cache" XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work/tmp"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-session-bus"
mkdir -p "$HOME/Documents" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
"$seed" alice 'secret pass' >/dev/null || fail "could not prepare the account"

# Xvfb picks a free display itself and writes its number once it accepts connections.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
within 30 grep -q '[0-9]' "$work/display" || fail "Xvfb did not start"
DISPLAY=":$(tr -dc 0-9 <"$work/display")"
export DISPLAY

# trayer owns the tray selection by the time its panel is mapped, so an icon docked from then on
# is embedded.
trayer >/dev/null 2>&1 &
tray=$!
panelShown() {
  local panel
  panel=$(xwininfo -root -tree | awk '/\("panel" "trayer"\)/ {print $1; exit}')
  [ -n "$panel" ] && xwininfo -id "$panel" | grep -q IsViewable && echo "$panel"
}
within 30 panelShown || fail "trayer did not show its panel"
panel=$(panelShown)

"$program" >"$work/program.log" 2>&1 &
app=$!

# The main window is the program's large visible window.
mainWindow() {
  local w
  for w in $(xdotool search --onlyvisible --classname '^selvarin$'); do
    if xdotool getwindowgeometry "$w" | grep -q 'Geometry: [0-9]\{3,\}x[0-9]\{3,\}'; then
      echo "$w"
      return 0
    fi
  done
  return 1
}
# The tray icon is the program's window that trayer has taken into its panel. It carries no
# WM_NAME (Qt names it only in _NET_WM_NAME), so xdotool cannot find it by name.
trayIcon() {
  local w
  w=$(xwininfo -id "$panel" -tree | awk '/\("selvarin" "Selvarin"\)/ {print $1; exit}')
  [ -n "$w" ] && xwininfo -id "$w" | grep -q IsViewable && printf '%d\n' "$w"
}
within 60 mainWindow || fail "the main window did not show"
# The program looks for a tray again every 10 s should it have started before one.
within 30 trayIcon || fail "the tray icon was not embedded in trayer's panel"
window=$(mainWindow)
icon=$(trayIcon)

# Log in: the first field takes the user name, the second the password.
xdotool windowfocus --sync "$window"
xdotool key ctrl+a
xdotool type --delay 20 alice
xdotool key Tab ctrl+a
xdotool type --delay 20 'secret pass'
xdotool key Return
within 60 grep -q '^HomePage initialized' "$work/program.log" ||
  fail "the login did not reach the home screen"

# Open a dialog from the home screen's tool bar with the keyboard; it is the program's new
# visible window (found by class: menus carry no name).
visibleWindows() { xdotool search --onlyvisible --classname '^selvarin$' | sort; }
newWindow() { comm -13 <(echo "$before") <(visibleWindows) | head -1 | grep .; }
before=$(visibleWindows)
xdotool key Tab space
within 30 newWindow || fail "no dialog opened"
dialog=$(newWindow)
name=$(xdotool getwindowname "$dialog")
echo "opened: $name"

# A real pointer press on the main window beside the dialog closes it.
xdotool mousemove --window "$window" 30 30 click 1
dialogGone() { ! xwininfo -id "$dialog" | grep -q IsViewable; }
within 30 dialogGone || fail "a click beside \"$name\" did not close it"
echo "closed by a click beside it"

# The icon's menu opens on a right click; its last item is "Quit Selvarin".
before=$(visibleWindows)
xdotool mousemove --window "$icon" 11 11 click 3
within 30 newWindow || fail "the tray menu did not open"
menu=$(newWindow)
eval "$(xdotool getwindowgeometry --shell "$menu")"
xdotool mousemove --window "$menu" $((WIDTH / 2)) $((HEIGHT - 12)) click 1
programEnded() { ! kill -0 "$app"; }
within 30 programEnded || fail "the program still runs after \"Quit Selvarin\""
wait "$app"
status=$?
app=""
[ "$status" -eq 0 ] || fail "the program ended with status $status"
grep -q '^Quitting' "$work/program.log" || fail "the program ended without quitting"
echo "quit from the tray menu with status 0"
