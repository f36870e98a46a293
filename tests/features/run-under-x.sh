#!/usr/bin/env bash
# Runs a command on an X server of its own (Xvfb on a free display, with the openbox window
# manager), then stops the server and the window manager it started.
#   run-under-x.sh COMMAND [ARGS...]
set -euo pipefail

work=$(mktemp -d)
xvfb="" wm="" command=""
cleanup() {
    for pid in $command $wm $xvfb; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP  # a test runner's time-out stops what this script started too

# Xvfb picks a free display and writes its number on fd 3 once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 600); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
    sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm=$!
# The window manager is up once it owns the screen's manager selection.
for _ in $(seq 600); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
done

# Dialogs and fonts as on a plain X desktop, whatever desktop the caller runs in.
unset QT_QPA_PLATFORMTHEME XDG_CURRENT_DESKTOP DESKTOP_SESSION
export QT_QPA_PLATFORM=xcb
# In the background, so that a signal reaches this script while the command runs.
"$@" &
command=$!
status=0
wait "$command" || status=$?
command=""
exit "$status"
