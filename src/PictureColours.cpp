#include "PictureColours.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <new>
#include <stdexcept>

#include <sys/mman.h>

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

namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;
constexpr std::size_t kCountBytes = kColours * sizeof(std::uint16_t);

// Memory for the counts, zeroed, at a large page's boundary: mapped for them alone, with room
// to move the start to the boundary.
std::uint16_t* MapCounts() {
    void* const mapped = mmap(nullptr, kCountBytes + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kLargePage - 1) & ~(kLargePage - 1);
    // The room before and after the counts goes back at once.
    if (aligned != start) munmap(mapped, aligned - start);
    if (const std::size_t after = start + kLargePage - aligned; after != 0)
        munmap(reinterpret_cast<void*>(aligned + kCountBytes), after);
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(aligned), kCountBytes, MADV_HUGEPAGE);  // a hint: fine if refused
#endif
    return reinterpret_cast<std::uint16_t*>(aligned);
}

}  // namespace

void TColourCounter::Unmap::operator()(std::uint16_t* counts) const { munmap(counts, kCountBytes); }

TColourCounter::TColourCounter() = default;
TColourCounter::~TColourCounter() = default;

void TColourCounter::Add(const std::uint32_t* Pixels, std::size_t Count) {
    if (Count == 0) return;
    if (!counts_) counts_.reset(MapCounts());
    // A colour's pixels are its count here plus 65,536 for each wrap, at most the total: none
    // is lost while the total fits.
    if (Count > 0xFFFFFFFFu - pixels_) throw std::length_error("too many pixels to count");
    std::uint64_t counted = 0;
    std::size_t colours = 0;
    std::uint16_t* const counts = counts_.get();
    for (std::size_t i = 0; i < Count; ++i) {
        const std::uint32_t pixel = Pixels[i];
        if (pixel >> 24 == 0) continue;
        const std::uint32_t rgb = pixel & 0xFFFFFF;
        const std::uint16_t count = counts[rgb];
        colours += count == 0;
        counts[rgb] = static_cast<std::uint16_t>(count + 1);
        if (count == 0xFFFF) [[unlikely]]
            wrapped_.push_back(rgb);
        ++counted;
    }
    pixels_ += counted;
    colours_ += colours;
}

TPictureColours TColourCounter::Finish() {
    TPictureColours table;
    table.pixels_ = pixels_;
    if (counts_) {
        // Each wrapped colour once, with how often it wrapped.
        std::sort(wrapped_.begin(), wrapped_.end());
        auto wrap = wrapped_.cbegin();
        table.colours_.reserve(colours_);
        const std::uint16_t* const counts = counts_.get();
        for (std::uint32_t rgb = 0; rgb < kColours; rgb += 16) {
            // Sixteen counts at a time: in most pictures most of them are 0.
            std::uint32_t any = 0;
            for (std::uint32_t k = 0; k < 16; ++k) any |= counts[rgb + k];
            const bool wrapsHere = wrap != wrapped_.cend() && *wrap < rgb + 16;
            if (any == 0 && !wrapsHere) continue;
            for (std::uint32_t colour = rgb; colour < rgb + 16; ++colour) {
                std::uint32_t count = counts[colour];
                for (; wrap != wrapped_.cend() && *wrap == colour; ++wrap) count += 0x10000;
                if (count != 0) table.colours_.push_back({colour, count});
            }
        }
    }
    counts_.reset();
    wrapped_.clear();
    pixels_ = 0;
    colours_ = 0;
    return table;
}
