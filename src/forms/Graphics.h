#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "forms/Property.h"

// A colour: red in bits 0-7, green in bits 8-15, blue in bits 16-23. A value with 0xFF in
// bits 24-31 names one of the desktop's own colours instead, resolved when it is used.
using TColor = std::uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clWindowText = 0xFF000008;
constexpr TColor clBtnFace = 0xFF00000F;

constexpr bool IsSystemColor(TColor color) { return (color & 0xFF000000u) == 0xFF000000u; }

// The plain RGB value of `color`, looking desktop colours up in the current palette.
TColor ColorToRGB(TColor color);

constexpr std::uint8_t RedOf(TColor color) { return color & 0xFF; }
constexpr std::uint8_t GreenOf(TColor color) { return (color >> 8) & 0xFF; }
constexpr std::uint8_t BlueOf(TColor color) { return (color >> 16) & 0xFF; }

enum TPixelFormat { pf24bit };

class TBitmap;

class TPen {
public:
    TColor Color = clBlack;
};

class TBrush {
public:
    TColor Color = clWhite;
};

// Draws on a bitmap: a solid pen one pixel wide and a solid brush.
class TCanvas {
public:
    explicit TCanvas(TBitmap& bitmap) : bitmap_(bitmap) {}
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TPen* const Pen = &pen_;
    TBrush* const Brush = &brush_;

    // Colours the pixels X1 .. X2-1 by Y1 .. Y2-1: the outermost ones with the pen, the rest
    // with the brush. Whatever falls outside the bitmap is left out.
    void Rectangle(int X1, int Y1, int X2, int Y2);

private:
    TBitmap& bitmap_;
    TPen pen_;
    TBrush brush_;
};

// A 24-bit raster in memory: rows from the top, each padded to a multiple of 4 bytes, pixel x
// of a row at bytes 3x, 3x+1, 3x+2 as blue, green, red.
class TBitmap {
public:
    TBitmap();
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    Property<TPixelFormat> PixelFormat;
    // Changing either size leaves a raster of the new size with every byte 0 (black).
    Property<int> Width;
    Property<int> Height;

    TCanvas* const Canvas = &canvas_;

    // Row y's bytes. Rows outside the raster are refused, since a write through them would
    // land in someone else's memory.
    std::uint8_t* ScanLine(int y) {
        if (static_cast<unsigned>(y) >= static_cast<unsigned>(height_)) ThrowRowOutOfRange(y);
        return pixels_.data() + static_cast<std::size_t>(y) * bytesPerLine_;
    }
    const std::uint8_t* ScanLine(int y) const { return const_cast<TBitmap*>(this)->ScanLine(y); }

    int BytesPerLine() const { return bytesPerLine_; }
    const std::uint8_t* Bits() const { return pixels_.data(); }

    // Called after the canvas has drawn, so that whoever shows the bitmap can repaint.
    std::function<void()> OnChange;
    void Changed() const {
        if (OnChange) OnChange();
    }

private:
    void Resize(int width, int height);
    [[noreturn]] void ThrowRowOutOfRange(int y) const;

    int width_ = 0;
    int height_ = 0;
    int bytesPerLine_ = 0;
    std::vector<std::uint8_t> pixels_;
    TCanvas canvas_{*this};
};

// What an image control shows; here always a bitmap.
class TPicture {
public:
    TBitmap* const Bitmap = &bitmap_;

    // Writes the bitmap to a PNG file. The file is replaced only once the new one is complete:
    // a save that fails leaves what was there before, and throws a message with the file's
    // name and the reason.
    void SaveToFile(const std::string& FileName) const;
    // Puts a copy of the bitmap on the clipboard as an image.
    void CopyToClipboard() const;

private:
    TBitmap bitmap_;
};
