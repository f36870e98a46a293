#!/usr/bin/env bash
# burst.sh BEFORE AFTER [RUNS]: how long two builds of the program take to end when asked to
# right after a burst of 1,000 wheel notches over the picture, measured side by side on one X
# server (run it under tests/with-x-server.sh). Runs alternate between the builds; for each way
# out (SIGTERM, the Exit button) it prints each build's median in milliseconds, from the end of
# the burst to the end of the process, and AFTER's median divided by BEFORE's.
set -euo pipefail
before=$1 after=$2 runs=${3:-9}

# end_time PROGRAM WAY: milliseconds from the end of the burst to the program's end.
end_time() {
    local program=$1 way=$2
    "$program" >/dev/null 2>&1 &
    local pid=$!
    until xdotool search --onlyvisible --name '^Control panel$' >/dev/null 2>&1; do sleep 0.05; done
    sleep 0.3
    local picture panel
    picture=$(xdotool search --onlyvisible --name '^Cut of RGB Box$' | head -1)
    panel=$(xdotool search --onlyvisible --name '^Control panel$' | head -1)
    xdotool mousemove --window "$picture" 128 128 click --repeat 1000 --delay 0 4
    local start
    start=$(date +%s%N)
    case $way in
        term) kill -TERM "$pid" ;;
        exit) xdotool mousemove --window "$panel" 115 20 click 1 ;;
    esac
    wait "$pid" || true
    echo $((($(date +%s%N) - start) / 1000000))
}

median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

for way in term exit; do
    b=() a=()
    for ((i = 0; i < runs; i++)); do
        b+=("$(end_time "$before" $way)")
        a+=("$(end_time "$after" $way)")
    done
    mb=$(printf '%s\n' "${b[@]}" | median)
    ma=$(printf '%s\n' "${a[@]}" | median)
    echo "$way: before ${mb} ms, after ${ma} ms, ratio $(awk -v a="$ma" -v b="$mb" 'BEGIN { printf "%.3f", a / b }')"
done
