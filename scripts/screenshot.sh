#!/usr/bin/env bash
# Retakes docs/screenshot.png from the real program: builds it, starts it on an X server and
# window manager of its own (tests/with-x-server.sh), presses Start and photographs both
# windows with their frames.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
scripts/install-deps.sh "${BUILD_PACKAGES[@]}" "${SCREENSHOT_PACKAGES[@]}"
cmake -S . -B build -G Ninja >/dev/null
cmake --build build --target rgbcut

if [ "${1:-}" != --inside ]; then
    exec tests/with-x-server.sh "$0" --inside
fi

# On the X server: wait for both windows, press Start, let the render end, photograph.
./build/rgbcut &
program=$!
trap 'kill "$program" 2>/dev/null || true' EXIT
window() {
    local id
    for _ in $(seq 600); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) || true
        [ -n "$id" ] && echo "$id" && return
        sleep 0.1
    done
    echo "screenshot: no window \"$1\"" >&2
    exit 1
}
drawing=$(window "Cut of RGB Box")
panel=$(window "Control panel")
# Start is at (7, 7) in the panel's client area, 65 × 26.
xdotool mousemove --window "$panel" 39 20 click 1
xdotool mousemove 700 600  # the pointer off the picture, so that no hint covers it
sleep 2
import -window root -crop 524x336+26+0 +repage docs/screenshot.png
echo "wrote docs/screenshot.png"
