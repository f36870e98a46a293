#pragma once

// A bitmap shown as the eye with a colour-vision deficiency sees it, keeping the true colours it
// was drawn in. Any window that shows a picture can keep one beside its bitmap.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Colour.h"
#include "Cut.h"
#include "forms/Graphics.h"

class TSeenPicture {
public:
    colour::Vision Vision() const { return vision_; }

    // Shows the bitmap as seen with Vision: from the true colours kept, or, coming from Normal,
    // from those the bitmap holds. The rows change as a render's do: a repaint shows them.
    void SetVision(colour::Vision Vision, TBitmap& Bitmap);

    // Rows Top to Bottom - 1 of the bitmap have just been drawn in their true colours: keeps
    // those and shows the rows as seen. Nothing to do while the vision is Normal.
    void Drawn(TBitmap& Bitmap, int Top, int Bottom);
    // The bitmap has just been drawn as the axis cut at C: keeps its true colours and shows it
    // as seen, each row worked out from the cut rather than from the colours read back.
    void AxisCutDrawn(TBitmap& Bitmap, TAxis Axis, std::uint8_t C);
    // The bitmap is about to be drawn as the axis cut at C: helper threads begin working out how
    // it is seen while it is drawn, for AxisCutDrawn to show.
    void AxisCutComing(TAxis Axis, std::uint8_t C);

    // Lines or marks are about to be drawn over the picture: the true colours are kept first, as
    // they are under any other vision, until the next rows drawn in true colours.
    void Overlaying(const TBitmap& Bitmap);

    // The colour pixel (X, Y) was drawn in, whatever the bitmap shows.
    colour::Srgb8 TrueColour(const TBitmap& Bitmap, int X, int Y) const;
    // The colours the bitmap's pixels were drawn in, rows of TrueBytesPerLine bytes: those kept,
    // or the bitmap's own while the vision is Normal.
    const std::uint8_t* TrueBits(const TBitmap& Bitmap) const {
        return Kept() ? true_.data() : Bitmap.Bits();
    }
    int TrueBytesPerLine(const TBitmap& Bitmap) const {
        return Kept() ? static_cast<int>(rowBytes_) : Bitmap.BytesPerLine();
    }

private:
    bool Kept() const { return vision_ != colour::Vision::Normal || overlaid_; }
    void Keep(const TBitmap& Bitmap, int Top, int Bottom);
    void Show(TBitmap& Bitmap, int Top, int Bottom);
    const std::uint8_t* TrueRow(int y) const { return true_.data() + static_cast<std::size_t>(y) * rowBytes_; }

    colour::Vision vision_ = colour::Vision::Normal;
    // The true colours, rows of 3 bytes a pixel as the bitmap's, while the vision is not Normal.
    std::vector<std::uint8_t> true_;
    std::size_t rowBytes_ = 0;
    int height_ = 0;
    // Something is drawn over the bitmap shown Normal: its true colours are those kept.
    bool overlaid_ = false;
    // The axis cut coming, as seen, being worked out into rows of its own (ended before them).
    std::vector<std::uint8_t> comingRows_;
    std::unique_ptr<colour::AxisCutSeen> coming_;
    TAxis comingAxis_ = TAxis::Red;
    std::uint8_t comingC_ = 0;
};

// A file name for the picture as seen: "cut-red-128.png" becomes "cut-red-128-protanopia.png"
// (the vision's name before the extension); a Normal view leaves the name as it is.
std::string SeenFileName(const std::string& Name, colour::Vision Vision);
