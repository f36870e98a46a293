"""Prints the benchmark figures kept in a results folder, then one line per ratio, last:
the program's median divided by its floor's median."""

import csv
import json
import statistics
import sys
from pathlib import Path


def benchmark_times(path):
    """Real time in microseconds of each repetition of each benchmark."""
    times = {}
    for run in json.loads(Path(path).read_text())["benchmarks"]:
        if run.get("run_type") != "iteration" or run.get("error_occurred"):
            continue
        scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[run["time_unit"]]
        name = run["run_name"].removesuffix("/real_time")
        times.setdefault(name, []).append(run["real_time"] * scale)
    return times


def spread(values):
    """How far the repetitions scattered: the interquartile range over the median."""
    if len(values) < 4:
        return 0.0
    quartiles = statistics.quantiles(values, n=4)
    return (quartiles[2] - quartiles[0]) / statistics.median(values)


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
    times = {platform: benchmark_times(folder / f"render_{platform}.json")
             for platform in ("offscreen", "xcb")}
    offscreen, xcb = ({name: statistics.median(values) for name, values in times[platform].items()}
                      for platform in ("offscreen", "xcb"))
    figures = ("seconds", "peak_rss_kib", "cpu_seconds")
    startup = {program: {figure: [] for figure in figures} for program in ("rgbcut", "floor_app")}
    with open(folder / "startup.tsv", newline="") as table:
        for row in csv.DictReader(table, delimiter="\t"):
            for figure in figures:
                startup[row["program"]][figure].append(float(row[figure]))
    started = {program: {figure: statistics.median(values) for figure, values in figures.items()}
               for program, figures in startup.items()}

    print("Medians (microseconds), and the repetitions' interquartile range over the median")
    print("                               offscreen  spread        xcb  spread")
    for name in sorted(offscreen.keys() | xcb.keys()):
        shown = [f"{medians[name]:10.1f} {spread(times[platform][name]):6.0%}"
                 if name in medians else " " * 17
                 for platform, medians in (("offscreen", offscreen), ("xcb", xcb))]
        print(f"  {name:26} {shown[0]} {shown[1]}")
    for platform, medians in (("offscreen", offscreen), ("xcb", xcb)):
        intercept, slope = growth(medians)
        print(f"  FormsRender on {platform}: {intercept:.0f} us + {slope * 1e3:.1f} ns a pixel")
    cycle = offscreen["ClockCycles"] / 2**20  # microseconds a cycle
    print(f"  clock {1 / cycle:.0f} MHz: byte stores {3 * 65536 * cycle / offscreen['ByteStores']:.2f}"
          f" a cycle, aligned vector stores {3 * 65536 * cycle / offscreen['StoreFloor']:.1f}"
          f" bytes a cycle")
    for name, what in (("StepUp", "Up held in the coordinate box"), ("StepWheel", "the wheel")):
        print(f"  renders a second, {what}: " +
              ", ".join(f"{1e6 / medians[name]:.0f} {platform}"
                        for platform, medians in (("offscreen", offscreen), ("xcb", xcb))))
    for program, figures in started.items():
        print(f"  start-up {program:15} {figures['seconds'] * 1e3:8.1f} ms to screen, "
              f"{figures['cpu_seconds'] * 1e3:.1f} ms processor, "
              f"{figures['peak_rss_kib'] / 1024:.1f} MiB peak resident "
              f"({len(startup[program]['seconds'])} runs)")

    axes = ("0", "1", "2")  # red, green, blue: the worst of them counts
    ratios = {
        "putpixel_baseline_vs_bytestores":
            max(offscreen[f"PixelLoopBaseline/{axis}"] for axis in axes) / offscreen["ByteStores"],
        "render_offscreen_vs_band_floor": offscreen["RezRGB"] / offscreen["BandFloor"],
        # A render with lines over the cut against one without (the red cut, both stepped), the
        # worst kind of line on the worse platform.
        "lines_render_vs_render": max(medians[f"RezRGBLines/{kind}"] / medians["RezRGBAxis/0"]
                                      for medians in (offscreen, xcb) for kind in ("1", "2", "3")),
        # A render with a million-colour picture's marks against the plain render of that
        # axis, the worst axis on the worse platform.
        "marked_render_vs_render": max(medians[f"MarkedRezRGB/{axis}"] / medians[f"RezRGBAxis/{axis}"]
                                       for medians in (offscreen, xcb) for axis in ("0", "1", "2")),
        "render_xcb_vs_band_floor": xcb["RezRGB"] / xcb["BandFloor"],
        "render_xcb_vs_shm_band_floor": xcb["RezRGB"] / xcb["ShmBandFloor"],
        "simulated_render_vs_render": max(medians["SimulatedRezRGB"] / medians["RezRGBAxis/0"]
                                          for medians in (offscreen, xcb)),
        "cubeview_vs_floor": offscreen["CubeViewRepaint"] / offscreen["CubeViewFloor"],
        # A cube view frame with the cloud of a picture's colours against one without: the worse
        # of a million distinct colours and a 24-megapixel photo's.
        "cloud_frame_vs_frame": max(offscreen[f"CubeViewCloud/{kind}"] for kind in ("0", "1"))
                                / offscreen["CubeViewRepaint"],
        "startup_vs_floor": started["rgbcut"]["seconds"] / started["floor_app"]["seconds"],
        "rss_vs_floor": started["rgbcut"]["peak_rss_kib"] / started["floor_app"]["peak_rss_kib"],
    }
    # Figures without a bar: drawing the open cube view against the render it follows, and the
    # pixel loop against the least any code takes to write the raster. Before the figures with
    # bars, which come last.
    exported = {}
    with open(folder / "export.tsv", newline="") as table:
        for row in csv.DictReader(table, delimiter="\t"):
            exported.setdefault(row["program"], []).append(float(row["seconds"]))
    exported = {program: statistics.median(values) for program, values in exported.items()}
    print("  processes to exit: " + ", ".join(f"{program} {seconds * 1e3:.1f} ms"
                                               for program, seconds in exported.items()))
    print("  renders a second, dragging the plane's handle: " +
          ", ".join(f"{1e6 / medians['TiltDrag']:.0f} {platform}"
                    for platform, medians in (("offscreen", offscreen), ("xcb", xcb))))
    ratios["tilted_vs_axis_render"] = max(offscreen["TiltedRender"] / offscreen["RezRGBAxis/0"],
                                          xcb["TiltedRender"] / xcb["RezRGBAxis/0"])
    ratios["export_vs_floor"] = exported["export"] / exported["png_floor"]
    print(f"export_vs_version: {exported['export'] / exported['version']:.2f}")
    print(f"cubeview_vs_render: {offscreen['CubeViewRepaint'] / offscreen['RezRGB']:.2f}")
    # The render against raw MIT-SHM puts that each reach the server at their repaint's moment,
    # which the one write of ShmBandFloor does not.
    print(f"render_xcb_vs_shm_flushed_band_floor: {xcb['RezRGB'] / xcb['ShmFlushedBandFloor']:.2f}")
    print("putpixel_vs_store_floor: "
          f"{max(offscreen[f'PixelLoop/{axis}'] for axis in axes) / offscreen['StoreFloor']:.2f}")
    # Opening a 24-megapixel JPEG against decoding it alone, and the peak memory of each.
    if (folder / "picture.json").exists():
        picture = {name: statistics.median(values)
                   for name, values in benchmark_times(folder / "picture.json").items()}
        ratios["picture_open_vs_decode"] = picture["PictureOpen"] / picture["PictureDecode"]
        with open(folder / "picture_memory.tsv") as table:
            peak = dict(line.split() for line in table)
        print(f"  peak resident, 24-megapixel JPEG: decoded {int(peak['decode']) / 1024:.1f} MiB, "
              f"opened {int(peak['open']) / 1024:.1f} MiB")
    for name, ratio in ratios.items():
        print(f"{name}: {ratio:.2f}")


if __name__ == "__main__":
    main(sys.argv[1])
