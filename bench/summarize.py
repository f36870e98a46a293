"""Prints the benchmark figures kept in a results folder, then one line per ratio, last:
the program's median divided by its floor's median."""

import csv
import json
import statistics
import sys
from pathlib import Path


def benchmark_medians(path):
    """Median real time in microseconds of each benchmark, over its repetitions."""
    times = {}
    for run in json.loads(Path(path).read_text())["benchmarks"]:
        if run.get("run_type") != "iteration":
            continue
        scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[run["time_unit"]]
        name = run["run_name"].removesuffix("/real_time")
        times.setdefault(name, []).append(run["real_time"] * scale)
    return {name: statistics.median(values) for name, values in times.items()}


def growth(medians):
    """Least-squares line through the N x N renders: microseconds at no pixels, and per pixel."""
    points = [(int(name.split("/")[1]) ** 2, time)
              for name, time in medians.items() if name.startswith("FormsRender/")]
    mean_x = statistics.fmean(x for x, _ in points)
    mean_y = statistics.fmean(y for _, y in points)
    slope = (sum((x - mean_x) * (y - mean_y) for x, y in points)
             / sum((x - mean_x) ** 2 for x, _ in points))
    return mean_y - slope * mean_x, slope


def main(folder):
    folder = Path(folder)
    offscreen = benchmark_medians(folder / "render_offscreen.json")
    xcb = benchmark_medians(folder / "render_xcb.json")
    figures = ("seconds", "peak_rss_kib", "cpu_seconds")
    startup = {program: {figure: [] for figure in figures} for program in ("rgbcut", "floor_app")}
    with open(folder / "startup.tsv", newline="") as table:
        for row in csv.DictReader(table, delimiter="\t"):
            for figure in figures:
                startup[row["program"]][figure].append(float(row[figure]))
    started = {program: {figure: statistics.median(values) for figure, values in figures.items()}
               for program, figures in startup.items()}

    print("Medians (microseconds)      offscreen        xcb")
    for name in offscreen:
        shown = f"{xcb[name]:10.1f}" if name in xcb else ""
        print(f"  {name:24} {offscreen[name]:10.1f} {shown}")
    for platform, medians in (("offscreen", offscreen), ("xcb", xcb)):
        intercept, slope = growth(medians)
        print(f"  FormsRender on {platform}: {intercept:.0f} us + {slope * 1e3:.1f} ns a pixel")
    for program, figures in started.items():
        print(f"  start-up {program:15} {figures['seconds'] * 1e3:8.1f} ms to screen, "
              f"{figures['cpu_seconds'] * 1e3:.1f} ms processor, "
              f"{figures['peak_rss_kib'] / 1024:.1f} MiB peak resident "
              f"({len(startup[program]['seconds'])} runs)")

    ratios = {
        "putpixel_vs_memset": offscreen["PixelLoop"] / offscreen["Memset"],
        "render_offscreen_vs_floor": offscreen["RezRGB"] / offscreen["RepaintFloor"],
        "render_xcb_vs_floor": xcb["RezRGB"] / xcb["RepaintFloor"],
        "startup_vs_floor": started["rgbcut"]["seconds"] / started["floor_app"]["seconds"],
        "rss_vs_floor": started["rgbcut"]["peak_rss_kib"] / started["floor_app"]["peak_rss_kib"],
    }
    for name, ratio in ratios.items():
        print(f"{name}: {ratio:.2f}")
    # Drawing the open cube view against the render it follows.
    print(f"cubeview_vs_render: {offscreen['CubeViewRepaint'] / offscreen['RezRGB']:.2f}")


if __name__ == "__main__":
    main(sys.argv[1])
