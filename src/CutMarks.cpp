#include "CutMarks.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

namespace {

constexpr int kSide = 256;

}  // namespace

TCutMarks::TCutMarks() : slot_(kSide * kSide, 0) {}

void TCutMarks::Clear() {
    // Only the slots the last marks used are cleared, not all 65,536.
    for (const TMarkedPlace& place : places_) slot_[place.Y * kSide + place.X] = 0;
    places_.clear();
}

void TCutMarks::Find(const TPictureColours& Colours, const TPlane& Plane) {
    Clear();
    const auto mark = [this](int x, int y, std::uint32_t pixels) {
        std::uint32_t& slot = slot_[y * kSide + x];
        if (slot == 0) {
            places_.push_back({static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 0});
            slot = static_cast<std::uint32_t>(places_.size());
        }
        std::uint32_t& sum = places_[slot - 1].Pixels;
        sum = pixels > 0xFFFFFFFFu - sum ? 0xFFFFFFFFu : sum + pixels;  // held at the top, not wrapped
    };
    if (const std::optional<TAxis> axis = AxisOf(Plane)) {
        // An axis cut shows its Across channel's value as the column, its Down channel's as the row.
        const TPictureAxes axes = PictureAxes(*axis);
        const int across = 16 - 8 * static_cast<int>(axes.Across), down = 16 - 8 * static_cast<int>(axes.Down);
        Colours.VisitColoursNear(Plane, [&](const TColourCount& colour) {
            mark(colour.Rgb >> across & 0xFF, colour.Rgb >> down & 0xFF, colour.Count);
        });
        return;
    }
    // Any other plane: the pixel nearest to where the colour falls along the plane.
    const TCutMap map = CutMap(Plane);
    const auto dot = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    };
    const double acrossSquared = dot(map.Across, map.Across), downSquared = dot(map.Down, map.Down);
    Colours.VisitColoursNear(Plane, [&](const TColourCount& colour) {
        const TCubePoint p = CubePointOf(colour.Rgb);
        const std::array<double, 3> offset{p.R - map.Origin[0], p.G - map.Origin[1], p.B - map.Origin[2]};
        const double x = std::round(dot(offset, map.Across) / acrossSquared);
        const double y = std::round(dot(offset, map.Down) / downSquared);
        if (x < 0 || x >= kSide || y < 0 || y >= kSide || !CutColour(map, x, y)) return;
        mark(static_cast<int>(x), static_cast<int>(y), colour.Count);
    });
}

int MarkStrength(std::uint32_t Pixels) {
    if (Pixels == 0) return 0;
    // Whole doublings, so that a render marking thousands of places takes no logarithm.
    const int doublings = std::bit_width(Pixels) - 1;
    return std::min(256, 90 + (256 - 90) * doublings / 13);
}

void MarkPixel(std::uint8_t& R, std::uint8_t& G, std::uint8_t& B, int Strength) {
    // Rec. 709 luma on the encoded values: cheap, and near enough to tell light from dark.
    const bool light = 54 * R + 183 * G + 19 * B >= 128 * 256;
    const int target = light ? 0 : 255;
    for (std::uint8_t* channel : {&R, &G, &B})
        *channel = static_cast<std::uint8_t>(*channel + ((target - *channel) * Strength + (light ? -128 : 128)) / 256);
}

std::string PixelsOfPictureText(std::uint64_t Pixels, const std::string& PictureName) {
    const std::string plain = std::to_string(Pixels);
    std::string digits;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        if (i > 0 && (plain.size() - i) % 3 == 0) digits += ',';
        digits += plain[i];
    }
    return "- " + digits + (Pixels == 1 ? " pixel of " : " pixels of ") + PictureName;
}
