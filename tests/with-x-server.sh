#!/usr/bin/env bash
# with-x-server.sh [--window-manager NAME] COMMAND [ARGS...]
# Runs COMMAND in a desktop session of its own: an X server on a free display (Xvfb), a window
# manager (openbox, or NAME: metacity, xfwm4, icewm or fluxbox) and a session bus
# (dbus-daemon) that the window manager and COMMAND share, so that several runs can go on side
# by side. Stops only what it started and exits with COMMAND's exit code.
# The screen is 1280x1024 at 24 bits, or as WITH_X_SERVER_SCREEN says (WIDTHxHEIGHTxDEPTH).
set -euo pipefail

window_manager=openbox
if [ "${1:-}" = --window-manager ]; then
    window_manager=$2
    shift 2
fi
# Each with its stock configuration, whatever the user's own holds, and none of its own
# session management.
case $window_manager in
    openbox) window_manager_command=(openbox --sm-disable) ;;
    metacity) window_manager_command=(metacity --sm-disable --no-composite) ;;
    xfwm4) window_manager_command=(xfwm4 --compositor=off --sm-client-disable) ;;
    icewm) window_manager_command=(icewm) ;;
    fluxbox) window_manager_command=(fluxbox) ;;
    *) echo "with-x-server: no such window manager: $window_manager" >&2; exit 2 ;;
esac

# Generous, for a busy machine; nothing is waited for longer than it takes.
readonly start_deadline_seconds=60

work=$(mktemp -d)
pids=()
# stop PID: asks the process to end, and kills it if it has not within a few seconds (fluxbox,
# asked while it starts, can deadlock in its own signal handler and never end).
stop() {
    kill "$1" 2>/dev/null || return 0
    local tries
    for ((tries = 0; tries < 50; tries++)); do
        kill -0 "$1" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}
cleanup() {
    # The last started first: the window manager before the server it is a client of.
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        stop "${pids[i]}"
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP  # a test runner's time-out stops what this script started too

fail() {
    echo "with-x-server: $1" >&2
    cat "$2" >&2
    exit 1
}

# start NAME COMMAND...: starts a server that writes a line (its display or address) to file
# descriptor 3 once it accepts connections, and puts that line in $ready.
start() {
    local name=$1
    shift
    mkfifo "$work/$name.ready"
    "$@" 3>"$work/$name.ready" >"$work/$name.log" 2>&1 &
    pids+=($!)
    ready=
    read -r -t "$start_deadline_seconds" ready <"$work/$name.ready" || true
    [ -n "$ready" ] || fail "$name did not start" "$work/$name.log"
}

# A session bus, as a desktop has: without one the toolkit's D-Bus library tries to launch one
# and leaks on that path. Started first, so that the window manager has it too, as under
# dbus-run-session.
start dbus dbus-daemon --session --nofork --nopidfile --address="unix:dir=$work" --print-address=3
export DBUS_SESSION_BUS_ADDRESS=$ready

# An X server on a free display with the window manager on it. Once in many parallel runs the
# window manager could not open the display the server had just reported ready (next to a run
# that kills its own X servers), or ended at once: such an attempt is ended and made again with
# a new server.
start_desktop() {
    local attempt=$1
    start "xvfb$attempt" Xvfb -displayfd 3 -screen 0 "${WITH_X_SERVER_SCREEN:-1280x1024x24}" -nolisten tcp
    export DISPLAY=":$ready"
    mkdir -p "$work/home"
    if [ "$window_manager" = fluxbox ]; then
        # Its stock configuration but for the wallpaper: its wallpaper setter fails on a bare X
        # server and says so in a window of its own, which takes the focus from whatever is
        # mapped before it, at a moment that depends on the machine's load.
        mkdir -p "$work/home/.fluxbox"
        echo "background: none" >"$work/home/.fluxbox/overlay"
    fi
    HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" \
        XDG_DATA_HOME="$work/data" GSETTINGS_BACKEND=memory \
        "${window_manager_command[@]}" >"$work/wm$attempt.log" 2>&1 &
    pids+=($!)
    local deadline=$((SECONDS + start_deadline_seconds))
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
        if [ $SECONDS -ge $deadline ] || ! kill -0 "${pids[-1]}" 2>/dev/null; then
            # Both go, the window manager first.
            for pid in "${pids[-1]}" "${pids[-2]}"; do
                stop "$pid"
            done
            unset 'pids[-1]' 'pids[-1]'
            return 1
        fi
        sleep 0.1
    done
}
for attempt in 1 2 3; do
    start_desktop $attempt && break
    [ $attempt -lt 3 ] || fail "$window_manager did not start on $DISPLAY" "$work/wm$attempt.log"
done

mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"

# Dialogs and fonts as on a plain X desktop, whatever desktop the caller runs in.
unset QT_QPA_PLATFORMTHEME XDG_CURRENT_DESKTOP DESKTOP_SESSION
export QT_QPA_PLATFORM=xcb

# In the background, so that a signal reaches this script while the command runs.
"$@" &
pids+=($!)
status=0
wait "${pids[-1]}" || status=$?
unset 'pids[-1]'
exit $status
