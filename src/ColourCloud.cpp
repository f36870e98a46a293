#include "ColourCloud.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kSide = TColourCloud::kCellsASide;
constexpr std::size_t kCells = std::size_t{kSide} * kSide * kSide;
// The cell along one axis that a channel's value falls in.
constexpr std::uint32_t CellOf(std::uint32_t value) { return value * kSide >> 8; }

// Added before rounding down by truncation: more than any layer's size, so that every point that
// can fall in a layer is positive, and little enough to keep a float's fraction to within 1/1024.
constexpr float kFloorShift = 8192;

int SideFor(std::uint64_t pixels) {
    int side = 1;
    for (std::uint64_t step = 64; side < 4 && pixels >= step; step *= 64) ++side;
    return side;
}

}  // namespace

TColourCloud::TColourCloud(const TPictureColours& Colours) {
    struct Cell {
        std::uint64_t r = 0, g = 0, b = 0, pixels = 0;
    };
    std::vector<Cell> cells(kCells);
    if (Colours.Colours().empty()) return;
    for (const TColourCount& colour : Colours.Colours()) {
        const std::uint32_t r = colour.Rgb >> 16 & 0xFF, g = colour.Rgb >> 8 & 0xFF, b = colour.Rgb & 0xFF;
        Cell& cell = cells[(CellOf(r) * kSide + CellOf(g)) * kSide + CellOf(b)];
        cell.r += std::uint64_t{r} * colour.Count;
        cell.g += std::uint64_t{g} * colour.Count;
        cell.b += std::uint64_t{b} * colour.Count;
        cell.pixels += colour.Count;
    }
    for (const Cell& cell : cells) {
        if (cell.pixels == 0) continue;
        const double n = static_cast<double>(cell.pixels);
        const double r = cell.r / n, g = cell.g / n, b = cell.b / n;
        r_.push_back(static_cast<float>(r));
        g_.push_back(static_cast<float>(g));
        b_.push_back(static_cast<float>(b));
        const auto channel = [](double value) { return static_cast<std::uint32_t>(std::lround(value)); };
        colour_.push_back(0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b));
        pixels_.push_back(cell.pixels);
        side_.push_back(static_cast<std::uint8_t>(SideFor(cell.pixels)));
    }
}

void TCloudLayer::Clear(int LeftAt, int TopAt, int NewWidth, int NewHeight) {
    Left = LeftAt;
    Top = TopAt;
    NewWidth = std::max(NewWidth, 0);
    NewHeight = std::max(NewHeight, 0);
    if (NewWidth == Width && NewHeight == Height) {
        if (FirstRow < EndRow)
            std::fill(Pixels.begin() + static_cast<std::ptrdiff_t>(FirstRow) * Width,
                      Pixels.begin() + static_cast<std::ptrdiff_t>(EndRow) * Width, 0u);
    } else {
        Width = NewWidth;
        Height = NewHeight;
        Pixels.assign(static_cast<std::size_t>(Width) * Height, 0);
    }
    FirstRow = Height;
    EndRow = 0;
}

void TCloudSplatter::Splat(const TColourCloud& Cloud, const TCubeScreenMap& Map,
                           const std::optional<std::array<double, 4>>& Front, int Left, int Top,
                           int Width, int Height, TCloudLayer& Behind, TCloudLayer& InFront) {
    // The depths written, on the rows either layer wrote, cleared with them.
    const int firstRow = std::min(Behind.FirstRow, InFront.FirstRow), endRow = std::max(Behind.EndRow, InFront.EndRow);
    const bool sameSize = Width == depthWidth_ && Height == depthHeight_;
    Behind.Clear(Left, Top, Width, Height);
    InFront.Clear(Left, Top, Front ? Width : 0, Front ? Height : 0);
    if (!sameSize) {
        depthWidth_ = std::max(Width, 0);
        depthHeight_ = std::max(Height, 0);
        depth_.assign(static_cast<std::size_t>(depthWidth_) * depthHeight_, 0);
    } else if (firstRow < endRow) {
        std::fill(depth_.begin() + static_cast<std::ptrdiff_t>(firstRow) * Width,
                  depth_.begin() + static_cast<std::ptrdiff_t>(endRow) * Width, std::uint16_t{0});
    }
    const std::size_t n = Cloud.Size();
    if (n == 0 || Behind.Pixels.empty()) return;
    x_.resize(n);
    y_.resize(n);
    z_.resize(n);

    // Where each point lands within the layers, and how near it is (1 farthest, 65535 nearest,
    // 0 nothing yet): plain loops over the components, which the compiler runs four points at a
    // time. The depths lie within half the cube's diagonal of its centre's, whichever the turn.
    const float* __restrict const r = Cloud.r_.data();
    const float* __restrict const g = Cloud.g_.data();
    const float* __restrict const b = Cloud.b_.data();
    const auto coefficients = [](const std::array<double, 4>& a, double shift, double scale) {
        return std::array<float, 4>{static_cast<float>(a[0] * scale), static_cast<float>(a[1] * scale),
                                    static_cast<float>(a[2] * scale), static_cast<float>((a[3] - shift) * scale)};
    };
    const double reach = 255 * std::sqrt(3.0) / 2 + 1;
    const double centreDepth = (Map.Depth[0] + Map.Depth[1] + Map.Depth[2]) * 127.5 + Map.Depth[3];
    const double toDepth = 65533 / (2 * reach);
    const std::array<float, 4> cx = coefficients(Map.X, Left, 1), cy = coefficients(Map.Y, Top, 1),
                               cz = coefficients(Map.Depth, centreDepth - reach - 1 / toDepth, toDepth);
    float* __restrict const x = x_.data();
    float* __restrict const y = y_.data();
    std::uint16_t* __restrict const z = z_.data();
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = cx[0] * r[i] + cx[1] * g[i] + cx[2] * b[i] + cx[3];
        y[i] = cy[0] * r[i] + cy[1] * g[i] + cy[2] * b[i] + cy[3];
        const float depth = cz[0] * r[i] + cz[1] * g[i] + cz[2] * b[i] + cz[3];
        z[i] = static_cast<std::uint16_t>(std::clamp(depth, 1.0f, 65535.0f));
    }

    // The points in the cloud's own order, each square drawn where it is nearer than what is
    // there: the points come in the order of their cells, so each square lands near the one
    // before and the writes stay in the processor's caches. One depth for both layers: a point
    // in front of the cut covers the one behind it there as its layer covers the other's.
    const std::uint32_t* const colours = Cloud.colour_.data();
    const std::uint8_t* const sides = Cloud.side_.data();
    std::uint16_t* const depths = depth_.data();
    const auto splat = [&](TCloudLayer& layer, std::size_t i) {
        const int side = sides[i];
        // The square's pixels centred on the point: for one pixel, the pixel the point falls in.
        // Rounded down by truncating a positive number: std::floor is a call into the maths
        // library on baseline x86-64, which took much of a frame's time.
        const int left = static_cast<int>(x[i] - (side - 1) * 0.5f + kFloorShift) - static_cast<int>(kFloorShift);
        const int top = static_cast<int>(y[i] - (side - 1) * 0.5f + kFloorShift) - static_cast<int>(kFloorShift);
        const int x0 = std::max(left, 0), x1 = std::min(left + side, Width);
        const int y0 = std::max(top, 0), y1 = std::min(top + side, Height);
        if (x0 >= x1 || y0 >= y1) return;
        layer.FirstRow = std::min(layer.FirstRow, y0);
        layer.EndRow = std::max(layer.EndRow, y1);
        std::uint32_t* const pixels = layer.Pixels.data();
        const std::uint16_t depth = z[i];
        const std::uint32_t colour = colours[i];
        for (int row = y0; row < y1; ++row) {
            const std::size_t at = static_cast<std::size_t>(row) * Width;
            for (int column = x0; column < x1; ++column)
                if (depths[at + column] < depth) {
                    depths[at + column] = depth;
                    pixels[at + column] = colour;
                }
        }
    };
    if (!Front) {
        for (std::size_t i = 0; i < n; ++i) splat(Behind, i);
        return;
    }
    const std::array<float, 4> f{static_cast<float>((*Front)[0]), static_cast<float>((*Front)[1]),
                                 static_cast<float>((*Front)[2]), static_cast<float>((*Front)[3])};
    for (std::size_t i = 0; i < n; ++i)
        splat(f[0] * r[i] + f[1] * g[i] + f[2] * b[i] + f[3] >= 0 ? InFront : Behind, i);
}
