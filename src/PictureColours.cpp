#include "PictureColours.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace {

// Where the plane's positions 0 and 255 lie along its normal: at the cube's corners lowest and
// highest along it.
struct TSpan {
    double Low, High;
};
TSpan SpanAlongNormal(const TPlane& Plane) {
    TSpan span{0, 0};
    for (const double component : Plane.Normal) (component < 0 ? span.Low : span.High) += 255 * component;
    return span;
}

double Along(const TPlane& Plane, TCubePoint P) {
    return Plane.Normal[0] * P.R + Plane.Normal[1] * P.G + Plane.Normal[2] * P.B;
}

constexpr std::size_t kColours = std::size_t{1} << 24;
constexpr std::uint32_t kSide = 256;

}  // namespace

double DistanceFromPlane(const TPlane& Plane, TCubePoint P) {
    const TSpan span = SpanAlongNormal(Plane);
    return Along(Plane, P) - (span.Low + (span.High - span.Low) * Plane.Position / 255);
}

bool NearPlane(const TPlane& Plane, std::uint32_t Rgb) {
    // A little slack, so that a colour exactly 2 from a tilted plane is not lost to rounding.
    return std::abs(DistanceFromPlane(Plane, CubePointOf(Rgb))) <= kNearPlane + 1e-9;
}

TPlane PlaneThrough(const TPlane& Plane, TCubePoint P) {
    const TSpan span = SpanAlongNormal(Plane);
    const double position = std::round(255 * (Along(Plane, P) - span.Low) / (span.High - span.Low));
    return {Plane.Normal, static_cast<std::uint8_t>(std::clamp(position, 0.0, 255.0))};
}

std::uint32_t TPictureColours::CountOf(std::uint32_t Rgb) const {
    const auto at = std::lower_bound(colours_.begin(), colours_.end(), Rgb,
                                     [](const TColourCount& c, std::uint32_t rgb) { return c.Rgb < rgb; });
    return at != colours_.end() && at->Rgb == Rgb ? at->Count : 0;
}

std::vector<TColourCount> TPictureColours::ColoursNear(const TPlane& Plane) const {
    std::vector<TColourCount> near;
    for (const TColourCount& colour : colours_)
        if (NearPlane(Plane, colour.Rgb)) near.push_back(colour);
    return near;
}

std::uint64_t TPictureColours::PixelsNear(const TPlane& Plane) const {
    std::uint64_t pixels = 0;
    for (const TColourCount& colour : colours_)
        if (NearPlane(Plane, colour.Rgb)) pixels += colour.Count;
    return pixels;
}

std::uint64_t TPictureColours::PixelsAround(std::uint32_t Rgb) const {
    const int reach = static_cast<int>(kNearPlane);
    const int r = Rgb >> 16 & 0xFF, g = Rgb >> 8 & 0xFF, b = Rgb & 0xFF;
    std::uint64_t pixels = 0;
    // The colours of a ball of radius 2: 33 of the 5 x 5 x 5 around it, fewer at the cube's faces.
    for (int dr = -reach; dr <= reach; ++dr)
        for (int dg = -reach; dg <= reach; ++dg)
            for (int db = -reach; db <= reach; ++db) {
                if (dr * dr + dg * dg + db * db > reach * reach) continue;
                const int nr = r + dr, ng = g + dg, nb = b + db;
                if (nr < 0 || nr > 255 || ng < 0 || ng > 255 || nb < 0 || nb > 255) continue;
                pixels += CountOf(std::uint32_t(nr) << 16 | std::uint32_t(ng) << 8 | std::uint32_t(nb));
            }
    return pixels;
}

void TPictureColours::IndexAxes() {
    // A counting sort for each axis by the value on it and the row of the place, 65,536 runs:
    // the colours are in order of Rgb, so within a run they come in order of the column.
    std::vector<std::uint32_t> next(kSide * kSide + 1);
    for (const TAxis axis : {TAxis::Red, TAxis::Green, TAxis::Blue}) {
        const TPictureAxes axes = PictureAxes(axis);
        const int shift = 16 - 8 * static_cast<int>(axis), across = 16 - 8 * static_cast<int>(axes.Across),
                  down = 16 - 8 * static_cast<int>(axes.Down);
        const auto run = [&](std::uint32_t rgb) { return (rgb >> shift & 0xFF) << 8 | (rgb >> down & 0xFF); };
        std::fill(next.begin(), next.end(), 0);
        for (const TColourCount& colour : colours_) ++next[run(colour.Rgb) + 1];
        for (std::size_t i = 1; i < next.size(); ++i) next[i] += next[i - 1];
        TAxisOrder& order = byAxis_[static_cast<int>(axis)];
        order.Start = next;
        order.Places.resize(colours_.size());
        for (const TColourCount& colour : colours_) {
            const std::uint32_t place = (colour.Rgb >> down & 0xFF) << 8 | (colour.Rgb >> across & 0xFF);
            order.Places[next[run(colour.Rgb)]++] = place << 16 | std::min(colour.Count, kHeldPixels);
        }
    }
}

void TColourCounter::Free::operator()(std::uint32_t* counts) const { std::free(counts); }

TColourCounter::TColourCounter() = default;
TColourCounter::~TColourCounter() = default;

void TColourCounter::Add(const std::uint32_t* Pixels, std::size_t Count) {
    if (Count == 0) return;
    // 4 bytes for each of the 2^24 colours: memory the system hands out zeroed and maps only
    // where a count is written.
    if (!counts_) {
        counts_.reset(static_cast<std::uint32_t*>(std::calloc(kColours, sizeof(std::uint32_t))));
        if (!counts_) throw std::bad_alloc();
    }
    // Each count is at most the total, so none wraps while the total fits.
    if (Count > 0xFFFFFFFFu - pixels_) throw std::length_error("too many pixels to count");
    std::uint64_t counted = 0;
    std::uint32_t* const counts = counts_.get();
    for (std::size_t i = 0; i < Count; ++i) {
        const std::uint32_t pixel = Pixels[i];
        const bool opaqueEnough = pixel >> 24 != 0;
        counts[pixel & 0xFFFFFF] += opaqueEnough;
        counted += opaqueEnough;
    }
    pixels_ += counted;
}

TPictureColours TColourCounter::Finish() {
    TPictureColours table;
    table.pixels_ = pixels_;
    if (counts_) {
        const std::uint32_t* const counts = counts_.get();
        for (std::uint32_t rgb = 0; rgb < kColours; ++rgb)
            if (counts[rgb] != 0) table.colours_.push_back({rgb, counts[rgb]});
    }
    counts_.reset();
    pixels_ = 0;
    table.IndexAxes();
    return table;
}
