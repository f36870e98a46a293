#pragma once

// A picture's colours as a cloud of points in the cube, and the cloud splatted into pixels for
// a view of the cube. Plain C++: no window, no toolkit, no globals.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "PictureColours.h"

// Where a point (R, G, B) of the cube lands in a view of it: each of X, Y (logical pixels from
// the top-left corner) and Depth (larger is nearer) as A[0] R + A[1] G + A[2] B + A[3].
struct TCubeScreenMap {
    std::array<double, 4> X, Y, Depth;
};

// The picture's colours reduced to at most 20 x 20 x 20 points, so that a frame costs the same
// whatever the picture (some 14 ns a point on screen): the colours falling in one cell of that grid over the cube make one
// point, at their mean weighted by their pixels (which is their mean colour: a colour is its
// place), drawn in that colour, standing for the pixels of them all.
class TColourCloud {
public:
    static constexpr int kCellsASide = 20;

    TColourCloud() = default;
    explicit TColourCloud(const TPictureColours& Colours);

    std::size_t Size() const { return pixels_.size(); }
    bool Empty() const { return pixels_.empty(); }
    // The point I: its place, its colour 0xRRGGBB and how many pixels it stands for.
    TCubePoint Place(std::size_t I) const { return {r_[I], g_[I], b_[I]}; }
    std::uint32_t Colour(std::size_t I) const { return colour_[I] & 0xFFFFFF; }
    std::uint64_t Pixels(std::size_t I) const { return pixels_[I]; }
    // The side of the square the point is drawn as, in pixels: 1 up to 63 pixels, then one more
    // for each 64 times as many, up to 4.
    int Side(std::size_t I) const { return side_[I]; }

private:
    friend class TCloudSplatter;
    // One array per component, so that projecting them all runs in vector registers.
    std::vector<float> r_, g_, b_;
    std::vector<std::uint32_t> colour_;  // 0xFFRRGGBB: opaque
    std::vector<std::uint64_t> pixels_;
    std::vector<std::uint8_t> side_;
};

// Some of a frame's pixels: Width x Height words 0xAARRGGBB, the colour multiplied by the
// alpha (0 is transparent), row by row from the top, its top-left corner at (Left, Top). Only
// rows FirstRow .. EndRow - 1 may hold any that are not transparent.
struct TCloudLayer {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    int FirstRow = 0, EndRow = 0;
    std::vector<std::uint32_t> Pixels;
    // Makes it Width x Height at (Left, Top), every pixel transparent: only the rows that may
    // hold any are cleared while the size stays.
    void Clear(int LeftAt, int TopAt, int NewWidth, int NewHeight);
};

// Splats a cloud into layers, each pixel showing the nearest point whose square covers it.
class TCloudSplatter {
public:
    // Each point of Cloud as its square, centred where Map takes it, into Behind, or into
    // InFront where Front, given, is >= 0 at the point (Front[0] R + Front[1] G + Front[2] B +
    // Front[3]). Both layers are cleared first to the area (Left, Top, Width, Height); what
    // falls outside it is left out.
    void Splat(const TColourCloud& Cloud, const TCubeScreenMap& Map,
               const std::optional<std::array<double, 4>>& Front, int Left, int Top, int Width,
               int Height, TCloudLayer& Behind, TCloudLayer& InFront);

private:
    // Kept from frame to frame, so that a frame allocates nothing.
    std::vector<float> x_, y_;
    std::vector<std::uint16_t> z_;
    // How near the point shown at each pixel of the layers is; 0 where none is.
    std::vector<std::uint16_t> depth_;
    int depthWidth_ = 0, depthHeight_ = 0;
};
