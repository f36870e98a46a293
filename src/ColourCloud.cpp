#include "ColourCloud.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kShift = 3;  // 256 values a side in 32 cells of 8
static_assert(256 >> kShift == TColourCloud::kCellsASide);
constexpr std::size_t kCells = std::size_t{1} << (3 * (8 - kShift));

// How many depths the points are sorted into: enough that points of one depth are within a
// fraction of a cell of each other, whichever way the cube is turned.
constexpr int kDepthBuckets = 1024;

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
    for (const TColourCount& colour : Colours.Colours()) {
        const std::uint32_t r = colour.Rgb >> 16 & 0xFF, g = colour.Rgb >> 8 & 0xFF, b = colour.Rgb & 0xFF;
        Cell& cell = cells[(r >> kShift) << 10 | (g >> kShift) << 5 | b >> kShift];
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
    Width = std::max(NewWidth, 0);
    Height = std::max(NewHeight, 0);
    Pixels.assign(static_cast<std::size_t>(Width) * Height, 0);
}

void TCloudSplatter::Splat(const TColourCloud& Cloud, const TCubeScreenMap& Map,
                           const std::optional<std::array<double, 4>>& Front, int Left, int Top,
                           int Width, int Height, TCloudLayer& Behind, TCloudLayer& InFront) {
    Behind.Clear(Left, Top, Width, Height);
    InFront.Clear(Left, Top, Front ? Width : 0, Front ? Height : 0);
    const std::size_t n = Cloud.Size();
    if (n == 0 || Behind.Pixels.empty()) return;
    x_.resize(n);
    y_.resize(n);
    bucket_.resize(n);
    order_.resize(n);

    // Where each point lands, as the top-left corner of its square within the layer, and how
    // near it is: plain loops over the components, which the compiler runs four points at a time.
    const float* __restrict const r = Cloud.r_.data();
    const float* __restrict const g = Cloud.g_.data();
    const float* __restrict const b = Cloud.b_.data();
    const auto coefficients = [](const std::array<double, 4>& a, double shift) {
        return std::array<float, 4>{static_cast<float>(a[0]), static_cast<float>(a[1]),
                                    static_cast<float>(a[2]), static_cast<float>(a[3] - shift)};
    };
    const std::array<float, 4> cx = coefficients(Map.X, Left), cy = coefficients(Map.Y, Top),
                               cz = coefficients(Map.Depth, 0);
    float* __restrict const x = x_.data();
    float* __restrict const y = y_.data();
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = cx[0] * r[i] + cx[1] * g[i] + cx[2] * b[i] + cx[3];
        y[i] = cy[0] * r[i] + cy[1] * g[i] + cy[2] * b[i] + cy[3];
    }
    // The depths fall within the cube's, which no turn takes beyond half its diagonal from the
    // centre's: sorted into buckets over that span, farthest first.
    const double reach = 255 * std::sqrt(3.0) / 2 + 1;
    const float centreDepth = static_cast<float>(Map.Depth[0] * 127.5 + Map.Depth[1] * 127.5 + Map.Depth[2] * 127.5 +
                                                Map.Depth[3]);
    const float toBucket = static_cast<float>((kDepthBuckets - 1) / (2 * reach));
    std::uint16_t* __restrict const bucket = bucket_.data();
    for (std::size_t i = 0; i < n; ++i) {
        const float depth = cz[0] * r[i] + cz[1] * g[i] + cz[2] * b[i] + cz[3] - centreDepth;
        const float at = std::clamp((depth + static_cast<float>(reach)) * toBucket, 0.0f, kDepthBuckets - 1.0f);
        bucket[i] = static_cast<std::uint16_t>(at);
    }
    starts_.assign(kDepthBuckets + 1, 0);
    for (std::size_t i = 0; i < n; ++i) ++starts_[bucket[i] + 1];
    for (int k = 0; k < kDepthBuckets; ++k) starts_[k + 1] += starts_[k];
    for (std::size_t i = 0; i < n; ++i) order_[starts_[bucket[i]]++] = static_cast<std::uint16_t>(i);

    const std::uint32_t* const colours = Cloud.colour_.data();
    const std::uint8_t* const sides = Cloud.side_.data();
    const auto splat = [&](TCloudLayer& layer, std::size_t i) {
        const int side = sides[i];
        // The square's pixels centred on the point: for one pixel, the pixel the point falls in.
        const int left = static_cast<int>(std::floor(x[i] - (side - 1) * 0.5f));
        const int top = static_cast<int>(std::floor(y[i] - (side - 1) * 0.5f));
        const int x0 = std::max(left, 0), x1 = std::min(left + side, layer.Width);
        const int y0 = std::max(top, 0), y1 = std::min(top + side, layer.Height);
        std::uint32_t* const pixels = layer.Pixels.data();
        for (int row = y0; row < y1; ++row)
            for (int column = x0; column < x1; ++column)
                pixels[static_cast<std::size_t>(row) * layer.Width + column] = colours[i];
    };
    if (!Front) {
        for (const std::uint16_t i : order_) splat(Behind, i);
        return;
    }
    const std::array<double, 4>& f = *Front;
    for (const std::uint16_t i : order_) {
        const bool front = f[0] * r[i] + f[1] * g[i] + f[2] * b[i] + f[3] >= 0;
        splat(front ? InFront : Behind, i);
    }
}
