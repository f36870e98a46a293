#include "PictureColours.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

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

void TColourCounter::Prepare() {
    if (counts_) return;
    std::unique_ptr<std::uint16_t[], Unmap> counts(MapCounts());
    constexpr std::size_t kPage = 4096 / sizeof(std::uint16_t);
    for (std::size_t at = 0; at < kColours; at += kPage) static_cast<volatile std::uint16_t*>(counts.get())[at] = 0;
    counts_ = std::move(counts);
}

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

namespace {

// What a thread's count found.
struct TCounted {
    std::uint64_t Pixels = 0;
    std::size_t Colours = 0;
    std::vector<std::uint32_t> Wrapped;
};

// Counts the pixels of rows [firstRow, endRow) whose red is in [firstRed, endRed), a few
// thousand at a time: those are first gathered, without a branch on where each one's red
// falls, then counted.
void CountReds(std::uint16_t* counts, const TColourCounter::TRows& rows, std::size_t firstRow,
               std::size_t endRow, std::uint32_t firstRed, std::uint32_t endRed, TCounted& counted) {
    constexpr std::size_t kGathered = 4096;
    std::uint32_t gathered[kGathered];
    const std::uint32_t reds = endRed - firstRed;
    // Kept here, not in `counted`, which lies beside the other threads' in memory.
    std::uint64_t pixels = 0;
    std::size_t colours = 0;
    for (std::size_t y = firstRow; y < endRow; ++y) {
        const std::uint32_t* const row = rows.Bits + static_cast<std::ptrdiff_t>(y) * rows.WordsPerLine;
        for (std::size_t x = 0; x < rows.Width; x += kGathered) {
            const std::size_t end = std::min(rows.Width, x + kGathered);
            std::size_t n = 0;
            for (std::size_t i = x; i < end; ++i) {
                const std::uint32_t pixel = row[i];
                gathered[n] = pixel;
                n += ((pixel >> 16 & 0xFF) - firstRed < reds) & (pixel >> 24 != 0);
            }
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint32_t rgb = gathered[i] & 0xFFFFFF;
                const std::uint16_t count = counts[rgb];
                colours += count == 0;
                counts[rgb] = static_cast<std::uint16_t>(count + 1);
                if (count == 0xFFFF) [[unlikely]]
                    counted.Wrapped.push_back(rgb);
            }
            pixels += n;
        }
    }
    counted.Pixels += pixels;
    counted.Colours += colours;
}

}  // namespace

bool TColourCounter::AddRows(const TRows& Rows, int Threads, const TRunParts& RunParts,
                             const std::function<bool(int Percent)>& Going) {
    // A band of rows between two questions to Going: about a million pixels.
    const std::size_t bandRows = std::max<std::size_t>(1, (std::size_t{1} << 20) / std::max<std::size_t>(1, Rows.Width));
    const auto row = [&Rows](std::size_t y) { return Rows.Bits + static_cast<std::ptrdiff_t>(y) * Rows.WordsPerLine; };
    // A small picture is counted on this thread alone.
    const std::size_t parts = Rows.Width * Rows.Height < (std::size_t{1} << 20) ? 1 : static_cast<std::size_t>(std::clamp(Threads, 1, 64));
    if (parts == 1) {
        for (std::size_t y = 0; y < Rows.Height; ++y) {
            if (y % bandRows == 0 && !Going(static_cast<int>(100 * y / Rows.Height))) return false;
            Add(row(y), Rows.Width);
        }
        return Going(100);
    }
    if (std::uint64_t{Rows.Width} * Rows.Height > 0xFFFFFFFFu - pixels_) throw std::length_error("too many pixels to count");
    if (!counts_) counts_.reset(MapCounts());

    // Each thread takes a range of reds with about as many pixels as the others' (judged from
    // every 16th row), and so counts in counts no other thread writes.
    std::uint32_t firstRed[65];
    {
        std::uint64_t reds[256] = {}, sampled = 0;
        for (std::size_t y = Rows.Height % 16 / 2; y < Rows.Height; y += 16)
            for (std::size_t x = 0; x < Rows.Width; ++x) {
                const std::uint32_t pixel = row(y)[x];
                reds[pixel >> 16 & 0xFF] += pixel >> 24 != 0;
            }
        for (const std::uint64_t n : reds) sampled += n;
        std::size_t part = 0;
        firstRed[part++] = 0;
        std::uint64_t below = 0;
        for (std::uint32_t red = 0; red < 256 && part < parts; ++red) {
            below += reds[red];
            while (part < parts && below * parts >= sampled * part) firstRed[part++] = red + 1;
        }
        while (part <= parts) firstRed[part++] = 256;
    }
    std::vector<TCounted> counted(parts);
    std::atomic<bool> stopped{false};
    std::uint16_t* const counts = counts_.get();
    RunParts(static_cast<int>(parts), [&](int Part) {
        const std::size_t part = static_cast<std::size_t>(Part);
        for (std::size_t top = 0; top < Rows.Height && !stopped.load(std::memory_order_relaxed); top += bandRows) {
            // One of the threads tells how far the count has come, and learns whether to go on.
            if (part == 0 && !Going(static_cast<int>(100 * top / Rows.Height))) {
                stopped = true;
                break;
            }
            CountReds(counts, Rows, top, std::min(Rows.Height, top + bandRows), firstRed[part], firstRed[part + 1],
                      counted[part]);
        }
    });
    for (TCounted& part : counted) {
        pixels_ += part.Pixels;
        colours_ += part.Colours;
        wrapped_.insert(wrapped_.end(), part.Wrapped.begin(), part.Wrapped.end());
    }
    return !stopped && Going(100);
}

TPictureColours TColourCounter::Finish() {
    TPictureColours table;
    table.pixels_ = pixels_;
    if (counts_) {
        // The colours that wrapped, in order, each once for each wrap.
        std::sort(wrapped_.begin(), wrapped_.end());
        auto wrap = wrapped_.cbegin();
        table.colours_.reserve(colours_);
        const std::uint16_t* const counts = counts_.get();
        constexpr std::uint32_t kGroup = 32;
        for (std::uint32_t rgb = 0; rgb < kColours; rgb += kGroup) {
            // A group of counts at a time, read as whole words: in most pictures most are 0.
            std::uint64_t any = 0;
            for (std::uint32_t k = 0; k < kGroup; k += 4) {
                std::uint64_t four;
                std::memcpy(&four, counts + rgb + k, sizeof four);
                any |= four;
            }
            const bool wrapsHere = wrap != wrapped_.cend() && *wrap < rgb + kGroup;
            if (any == 0 && !wrapsHere) continue;
            for (std::uint32_t colour = rgb; colour < rgb + kGroup; ++colour) {
                std::uint32_t count = counts[colour];
                if (wrapsHere)
                    for (; wrap != wrapped_.cend() && *wrap == colour; ++wrap) count += 0x10000;
                if (count != 0) table.colours_.push_back({colour, count});
            }
        }
    }
    counts_.reset();
    wrapped_.clear();
    pixels_ = 0;
    colours_ = 0;
    table.IndexAxes();
    return table;
}
