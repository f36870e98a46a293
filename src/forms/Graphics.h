#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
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

// The font a bitmap's canvas writes text in: a typeface (empty: the desktop's own), a height in
// pixels (its sign, which tells character from line height elsewhere, is not looked at) and a
// colour.
class TCanvasFont {
public:
    std::string Name;
    int Height = -11;
    TColor Color = clBlack;
    // A ground of this colour a pixel or so wide around each character, so that the text reads
    // over any picture; none if empty.
    std::optional<TColor> Halo;
};

// Draws on a bitmap: a solid pen one pixel wide and a solid brush.
class TCanvas {
public:
    explicit TCanvas(TBitmap& bitmap);
    ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TPen* const Pen = &pen_;
    TBrush* const Brush = &brush_;

    TCanvasFont* const Font = &font_;

    // Colours the pixels X1 .. X2-1 by Y1 .. Y2-1: the outermost ones with the pen, the rest
    // with the brush. Whatever falls outside the bitmap is left out.
    void Rectangle(int X1, int Y1, int X2, int Y2);
    // Writes Text in the font, its box's top-left corner at (X, Y), smoothed into the pixels
    // under it; no background is filled. Whatever falls outside the bitmap is left out.
    // The text is made into an image the first time it is written with the same font and
    // colours, and laid over the pixels from that image after.
    void TextOut(int X, int Y, const std::string& Text);
    // The size of the box TextOut fills with Text.
    int TextWidth(const std::string& Text) const;
    int TextHeight(const std::string& Text) const;

private:
    struct TextMemory;

    TBitmap& bitmap_;
    TPen pen_;
    TBrush brush_;
    TCanvasFont font_;
    mutable std::unique_ptr<TextMemory> texts_;  // texts made into images and measured, made when first needed
};

// One byte of a raster; it reads and assigns as a std::uint8_t. It is a type of its own, not a
// character type, because a write through a character type may change any object at all: the
// compiler would then fetch the raster's row address again after every byte that PutPixel
// stores, and a run of pixel writes would cost several times more.
struct TRasterByte {
    std::uint8_t value;

    TRasterByte& operator=(std::uint8_t byte) {
        value = byte;
        return *this;
    }
    operator std::uint8_t() const { return value; }
};
static_assert(sizeof(TRasterByte) == 1);

// A 24-bit raster in memory: rows from the top, each padded to a multiple of 4 bytes, pixel x
// of a row at bytes 3x, 3x+1, 3x+2 as blue, green, red.
class TBitmap {
    // The pixel format is always 24 bits; setting it changes nothing.
    TPixelFormat GetPixelFormat() const { return pf24bit; }
    void SetPixelFormat(TPixelFormat) {}
    int GetWidth() const { return width_; }
    void SetWidth(int width) { SetSize(width, height_); }
    int GetHeight() const { return height_; }
    void SetHeight(int height) { SetSize(width_, height); }

public:
    TBitmap() = default;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    Property<TPixelFormat, &TBitmap::GetPixelFormat, &TBitmap::SetPixelFormat> PixelFormat{this};
    // Changing either size leaves a raster of the new size with every byte 0 (black).
    Property<int, &TBitmap::GetWidth, &TBitmap::SetWidth> Width{this};
    Property<int, &TBitmap::GetHeight, &TBitmap::SetHeight> Height{this};

    TCanvas* const Canvas = &canvas_;

    // Row y's bytes. Rows outside the raster are refused, since a write through them would
    // land in someone else's memory.
    // A row asked for to write in is marked written.
    TRasterByte* ScanLine(int y) {
        TRasterByte* row = Row(y);
        // One flag a row, set whether set already or not: a loop of pixel writes along a row
        // then stores it once, outside the loop, and the loop stays pixel writes alone.
        rowWritten_[y] = true;
        return row;
    }
    const TRasterByte* ScanLine(int y) const { return const_cast<TBitmap*>(this)->Row(y); }
    // Row y's bytes to write part of it in, the row not marked written: AreaWritten then tells
    // which part, so that only that part is shown again.
    TRasterByte* AreaLine(int y) { return Row(y); }
    // Pixels Left to Right - 1 of rows Top to Bottom - 1 have been written through AreaLine.
    void AreaWritten(int Left, int Top, int Right, int Bottom);

    // The rows asked for to write in since the last call, from Top up to Bottom - 1: what whoever
    // shows the raster has to convert and show again. Empty (Top >= Bottom) if none; after a
    // change of size, all of them.
    struct WrittenRows {
        int Top, Bottom;
        bool Empty() const { return Top >= Bottom; }
    };
    WrittenRows PeekWrittenRows() const;
    WrittenRows TakeWrittenRows();
    // The areas written (see AreaWritten) since the last TakeWrittenRows, which counts their
    // rows among those written, where nothing else was: no row asked for by ScanLine meanwhile.
    // None while a row was.
    struct WrittenArea {
        int Left, Top, Right, Bottom;
    };
    const std::vector<WrittenArea>& WrittenAreasAlone() const;

    int BytesPerLine() const { return bytesPerLine_; }
    const std::uint8_t* Bits() const {
        return reinterpret_cast<const std::uint8_t*>(pixels_);
    }

    // Which pixels are transparent: row y's opacity, one byte a pixel, 255 opaque and 0
    // transparent. Every pixel is opaque until the first call, which makes the opacity (all
    // opaque) for the whole raster. A transparent pixel shows its colour on the screen and in
    // files without transparency; a PNG keeps it transparent. A change of size makes every pixel
    // opaque again.
    TRasterByte* OpacityLine(int y) {
        Row(y);  // refuses rows outside the raster
        if (!opacity_) MakeOpaque();
        return opacity_.get() + static_cast<std::size_t>(y) * width_;
    }
    // Row y's opacity; null while every pixel is opaque.
    const TRasterByte* OpacityLine(int y) const {
        const_cast<TBitmap*>(this)->Row(y);  // refuses rows outside the raster
        return opacity_ ? opacity_.get() + static_cast<std::size_t>(y) * width_ : nullptr;
    }
    bool HasTransparency() const { return opacity_ != nullptr; }
    // Whether pixel (x, y) is transparent.
    bool IsTransparent(int x, int y) const {
        const TRasterByte* opacity = OpacityLine(y);
        return opacity && x >= 0 && x < width_ && opacity[x] == 0;
    }
    // Makes every pixel opaque: a picture drawn over every pixel drops what it does not mark.
    void DropTransparency() { opacity_.reset(); }

    // Called after the canvas has drawn and after the size has changed, so that whoever shows
    // the bitmap can repaint.
    std::function<void()> OnChange;
    void Changed() const {
        if (OnChange) OnChange();
    }

private:
    void SetSize(int width, int height) {
        if (Resize(width, height)) Changed();
    }
    // Changes the size, leaving every byte of the new raster 0; false if it was that size.
    bool Resize(int width, int height);
    TRasterByte* Row(int y) {
        if (static_cast<unsigned>(y) >= static_cast<unsigned>(height_)) ThrowRowOutOfRange(y);
        return pixels_ + static_cast<std::size_t>(y) * bytesPerLine_;
    }
    [[noreturn]] void ThrowRowOutOfRange(int y) const;
    void MakeOpaque();

    int width_ = 0;
    int height_ = 0;
    int bytesPerLine_ = 0;
    struct Free {
        void operator()(void* memory) const { std::free(memory); }
    };
    std::unique_ptr<void, Free> memory_;
    // The first row, on a cache line's start within memory_: the pixel loops' stores then fall
    // on the same lines wherever the allocator has put the memory.
    TRasterByte* pixels_ = nullptr;
    std::unique_ptr<bool[]> rowWritten_;  // for each row, whether it was asked for to write in
    std::vector<WrittenArea> areas_;       // written through AreaLine, within the raster
    std::unique_ptr<TRasterByte[]> opacity_;  // width_ bytes a row; none while all are opaque
    TCanvas canvas_{*this};
};

// What an image control shows; here always a bitmap.
class TPicture {
    TBitmap bitmap_;

public:
    TBitmap* const Bitmap = &bitmap_;

    // Writes the bitmap to a file in the format its name's suffix names: png, jpg or jpeg, bmp,
    // ppm; a name without a suffix gets ".png", one ending in a dot "png". A file is replaced
    // only once the new one is complete, keeping its mode and, where the process may, its owner
    // and group; a FIFO, a device or a socket is not replaced at all. A save that fails leaves
    // what was there before, and throws a message with the file's name and the reason: the
    // failing write's, flush's or rename's own, whatever the format.
    void SaveToFile(const std::string& FileName) const;
    // Puts a copy of the bitmap on the clipboard as an image.
    void CopyToClipboard() const;
};
