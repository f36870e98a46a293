#pragma once

// The colours of a picture: which colours it has and how many pixels have each, kept as a
// compact table rather than as the picture. Plain C++: no window, no toolkit, no globals.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <algorithm>
#include <optional>

#include "Cut.h"

// A colour, 0xRRGGBB, and how many of the picture's pixels have it.
struct TColourCount {
    std::uint32_t Rgb;
    std::uint32_t Count;
    bool operator==(const TColourCount&) const = default;
};

// How far a colour may lie from a plane, in colour units along its normal, and still be near it.
constexpr double kNearPlane = 2;

// The colour as a point of the cube.
constexpr TCubePoint CubePointOf(std::uint32_t Rgb) {
    return {double(Rgb >> 16 & 0xFF), double(Rgb >> 8 & 0xFF), double(Rgb & 0xFF)};
}
// How far P lies from the plane along its normal: positive on the side the normal points to.
double DistanceFromPlane(const TPlane& Plane, TCubePoint P);
// Whether the colour lies within kNearPlane of the plane.
bool NearPlane(const TPlane& Plane, std::uint32_t Rgb);
// The plane with Plane's normal that passes through P, or as near to it as a whole position
// 0..255 comes: for an axis cut, the cut at P's value on that axis.
TPlane PlaneThrough(const TPlane& Plane, TCubePoint P);

class TPictureColours {
public:
    TPictureColours() = default;

    // Each colour the picture has once, in increasing order of Rgb.
    const std::vector<TColourCount>& Colours() const { return colours_; }
    // How many pixels were counted: the picture's, less the fully transparent ones.
    std::uint64_t Pixels() const { return pixels_; }
    // How many pixels have the colour; 0 for a colour the picture does not have.
    std::uint32_t CountOf(std::uint32_t Rgb) const;
    // The picture's colours near the plane, and how many pixels have them.
    std::vector<TColourCount> ColoursNear(const TPlane& Plane) const;
    std::uint64_t PixelsNear(const TPlane& Plane) const;

    // Calls Visit(const TColourCount&) for each of the picture's colours near the plane, in no
    // particular order. An axis cut finds them through the table's order by that channel,
    // without looking at the colours of other values; any other plane looks at every colour.
    template <class Visit>
    void VisitColoursNear(const TPlane& Plane, Visit&& visit) const;
    // How many pixels have a colour within kNearPlane of Rgb (straight-line distance in the
    // cube): the colour's own and its near neighbours'.
    std::uint64_t PixelsAround(std::uint32_t Rgb) const;

    // The picture's colours whose value on Axis lies in Low..High (0 <= Low <= High <= 255),
    // each as what marking it on that axis cut takes: its place, row * 256 + column as
    // PictureAxes lays them out, in the high 16 bits, and its pixels, held at kHeldPixels, in
    // the low 16. In order of the value on Axis, then of the place.
    struct TAxisPlaces {
        const std::uint32_t* Begin;
        const std::uint32_t* End;
        const std::uint32_t* begin() const { return Begin; }
        const std::uint32_t* end() const { return End; }
    };
    static constexpr std::uint32_t kHeldPixels = 0xFFFF;
    TAxisPlaces PlacesAlong(TAxis Axis, int Low, int High) const;
    // Those of them at Value on Axis in row Row of its cut.
    TAxisPlaces PlacesInRow(TAxis Axis, int Value, int Row) const;

private:
    friend class TColourCounter;
    // Makes the orders by each axis, once the colours are in.
    void IndexAxes();
    // For each axis, the colours as PlacesAlong gives them, and where the run of each value
    // 0..255 and row 0..255 (value * 256 + row) starts in them, the last entry their end.
    struct TAxisOrder {
        std::vector<std::uint32_t> Places;
        std::vector<std::uint32_t> Start;
        std::uint32_t ValueStart(int Value) const { return Start[static_cast<std::size_t>(Value) << 8]; }
    };
    std::array<TAxisOrder, 3> byAxis_;
    std::vector<TColourCount> colours_;
    std::uint64_t pixels_ = 0;
};

inline TPictureColours::TAxisPlaces TPictureColours::PlacesAlong(TAxis Axis, int Low, int High) const {
    const TAxisOrder& order = byAxis_[static_cast<int>(Axis)];
    if (order.Places.empty()) return {nullptr, nullptr};
    const std::uint32_t* places = order.Places.data();
    return {places + order.ValueStart(Low), places + order.ValueStart(High + 1)};
}

inline TPictureColours::TAxisPlaces TPictureColours::PlacesInRow(TAxis Axis, int Value, int Row) const {
    const TAxisOrder& order = byAxis_[static_cast<int>(Axis)];
    if (order.Places.empty()) return {nullptr, nullptr};
    const std::size_t run = static_cast<std::size_t>(Value) << 8 | static_cast<std::size_t>(Row);
    return {order.Places.data() + order.Start[run], order.Places.data() + order.Start[run + 1]};
}

template <class Visit>
void TPictureColours::VisitColoursNear(const TPlane& Plane, Visit&& visit) const {
    const std::optional<TAxis> axis = AxisOf(Plane);
    if (!axis || byAxis_[static_cast<int>(*axis)].Places.size() != colours_.size()) {
        for (const TColourCount& colour : colours_)
            if (NearPlane(Plane, colour.Rgb)) visit(colour);
        return;
    }
    // Along an axis the distance is the channel's difference from the position.
    const int reach = static_cast<int>(kNearPlane);
    const int low = std::max(0, Plane.Position - reach), high = std::min(255, Plane.Position + reach);
    if (*axis == TAxis::Red) {
        const auto first = std::lower_bound(colours_.begin(), colours_.end(), std::uint32_t(low) << 16,
                                            [](const TColourCount& c, std::uint32_t rgb) { return c.Rgb < rgb; });
        for (auto at = first; at != colours_.end() && int(at->Rgb >> 16) <= high; ++at) visit(*at);
        return;
    }
    // The colour again from its value on the axis and its place; a count held at the top read
    // from the table.
    const TPictureAxes axes = PictureAxes(*axis);
    const int shift = 16 - 8 * static_cast<int>(*axis), across = 16 - 8 * static_cast<int>(axes.Across),
              down = 16 - 8 * static_cast<int>(axes.Down);
    const TAxisOrder& order = byAxis_[static_cast<int>(*axis)];
    for (int value = low; value <= high; ++value)
        for (std::uint32_t i = order.ValueStart(value); i < order.ValueStart(value + 1); ++i) {
            const std::uint32_t entry = order.Places[i];
            const std::uint32_t rgb = std::uint32_t(value) << shift | (entry >> 16 & 0xFF) << across |
                                      (entry >> 24) << down;
            const std::uint32_t held = entry & kHeldPixels;
            visit(TColourCount{rgb, held == kHeldPixels ? CountOf(rgb) : held});
        }
}

// Counts the colours of a picture handed to it in runs of pixels, e.g. row by row.
class TColourCounter {
public:
    TColourCounter();
    ~TColourCounter();
    TColourCounter(const TColourCounter&) = delete;
    TColourCounter& operator=(const TColourCounter&) = delete;

    // Counts Count pixels, each a word 0xAARRGGBB with the colour not multiplied by the alpha.
    // A fully transparent pixel (alpha 0) is no colour of the picture; a partly transparent
    // one counts with its colour. Throws std::length_error past 2^32 - 1 pixels in all.
    void Add(const std::uint32_t* Pixels, std::size_t Count);

    // Runs Run(0) .. Run(Parts - 1), at once on threads that are free, and returns once all
    // have run.
    using TRunParts = std::function<void(int Parts, const std::function<void(int Part)>& Run)>;
    // Height rows of Width pixels, row y at Bits + y * WordsPerLine.
    struct TRows {
        const std::uint32_t* Bits;
        std::size_t Width, Height;
        std::ptrdiff_t WordsPerLine;
    };
    // Counts every row as Add does, shared among up to Threads threads through RunParts: each
    // counts the pixels of a range of reds, in counts of its own. Going is told now and then,
    // from one thread at a time, how far the count has come (0..100); false ends the count
    // where it is, and then this returns false.
    bool AddRows(const TRows& Rows, int Threads, const TRunParts& RunParts,
                 const std::function<bool(int Percent)>& Going);
    // Makes the counts' memory ready, each page touched, so that the count does not stop at
    // the first touch of each; the count does it itself otherwise. May run on another thread
    // than the count, before it.
    void Prepare();
    // The table of what was counted; the counter starts afresh.
    TPictureColours Finish();

private:
    // One 16-bit count for each of the 2^24 colours, made at the first pixel: 32 MB, mapped
    // in large pages where the system has them, so that the count's jumps about it do not
    // each miss the address cache. A count that wraps past 65,535 leaves the colour here, once
    // for each 65,536 pixels.
    struct Unmap {
        void operator()(std::uint16_t* counts) const;
    };
    std::unique_ptr<std::uint16_t[], Unmap> counts_;
    std::vector<std::uint32_t> wrapped_;
    std::uint64_t pixels_ = 0;
    std::size_t colours_ = 0;  // counts that went from 0 to 1: the colours, and once more for
                               // each wrap that was counted on from 0
};
