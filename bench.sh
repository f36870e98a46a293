#!/usr/bin/env bash
# Installs what is missing, builds in Release and measures the program side by side with its
# floors in one run: the pixel loop against aligned vector stores and against plain byte stores,
# a render against a bare Qt widget that converts and draws each repaint's band of rows (on the
# offscreen platform and under Xvfb) and against raw MIT-SHM puts of those bands, a cube view frame
# against a bare widget drawing it from ready images, start-up time (under a session bus) and peak memory against
# a hand-written Qt program. Raw figures go to build-release/bench-results/; the last lines are
# the ratios.
#
#   BENCH_REPETITIONS   Google Benchmark repetitions of each benchmark, interleaved at random
#                       with the other benchmarks' (default 25, each of at least 0.2 s)
#   BENCH_STARTUP_RUNS  start-up runs of each program, alternating (default 31)
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
scripts/install-deps.sh "${BUILD_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"

repetitions=${BENCH_REPETITIONS:-25}
startup_runs=${BENCH_STARTUP_RUNS:-31}
build=build-release
out=$build/bench-results
bin=$build/bench

echo "== Building in Release"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRGBCUT_WERROR=ON \
    -DRGBCUT_TESTS=OFF -DRGBCUT_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target rgbcut render_benchmark picture_benchmark floor_app time_to_screen export_floor
mkdir -p "$out"

export XDG_RUNTIME_DIR=$(mktemp -d)  # Qt wants one; the benchmarks keep nothing there

# An X server and a window manager of our own, ended (by their ids) on the way out.
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$XDG_RUNTIME_DIR"
}
trap cleanup EXIT
displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$displayfile" 2>"$out/xvfb.log" &
pids+=($!)
for _ in $(seq 300); do [ -s "$displayfile" ] && break; sleep 0.1; done
[ -s "$displayfile" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$displayfile")"
rm -f "$displayfile"
openbox --sm-disable >"$out/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 300); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done

benchmark() {
    local platform=$1 filter=$2
    echo "== Benchmarks on the $platform platform"
    QT_QPA_PLATFORM=$platform "$bin/render_benchmark" --benchmark_filter="$filter" \
        --benchmark_repetitions="$repetitions" --benchmark_min_time=0.2 \
        --benchmark_enable_random_interleaving=true \
        --benchmark_out="$out/render_$platform.json" --benchmark_out_format=json \
        --benchmark_display_aggregates_only=true
}
benchmark offscreen -Shm
benchmark xcb 'RezRGB|BandFloor|Step|FormsRender|Tilt'

echo "== Opening a 24-megapixel JPEG against decoding it, and the peak memory of each"
QT_QPA_PLATFORM=offscreen "$bin/picture_benchmark" --benchmark_repetitions="$repetitions" \
    --benchmark_min_time=0.5 --benchmark_enable_random_interleaving=true \
    --benchmark_out="$out/picture.json" --benchmark_out_format=json --benchmark_display_aggregates_only=true
QT_QPA_PLATFORM=offscreen "$bin/picture_benchmark" --memory make "$out/photo.jpg"
for what in decode open; do
    printf '%s\t%s\n' "$what" "$(QT_QPA_PLATFORM=offscreen "$bin/picture_benchmark" --memory "$what" "$out/photo.jpg")"
done >"$out/picture_memory.tsv"

# A session bus, as a desktop session has: without one the toolkit's D-Bus library tries to
# start one at every start-up, a cost users do not pay.
bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 <<<"$bus")
pids+=("$(tail -n1 <<<"$bus")")

echo "== Start-up to both windows on screen, alternating, $startup_runs runs each"
startup="$out/startup.tsv"
printf 'run\tprogram\tseconds\tpeak_rss_kib\tcpu_seconds\n' >"$startup"
for run in $(seq -2 "$startup_runs"); do  # runs -2 to 0 warm the caches and are left out
    for program in rgbcut floor_app; do
        path=$bin/$program
        [ "$program" = rgbcut ] && path=$build/rgbcut
        figures=$("$bin/time_to_screen" 2 "$path")
        read -r seconds rss cpu <<<"$figures"
        [ "$run" -le 0 ] && continue
        printf '%s\t%s\t%s\t%s\t%s\n' "$run" "$program" "$seconds" "$rss" "$cpu" >>"$startup"
    done
done

echo "== --export from start to exit, against --version and a bare offscreen PNG writer, alternating"
(unset DISPLAY; /usr/bin/python3 bench/export_timing.py "$startup_runs" "$out/export.tsv" \
    "export=$build/rgbcut --export $out/export.png" "version=$build/rgbcut --version" \
    "png_floor=$bin/export_floor $out/floor.png")

echo "== Figures"
/usr/bin/python3 bench/summarize.py "$out"
