#pragma once

// A bitmap shown as the eye with a colour-vision deficiency sees it, keeping the true colours it
// was drawn in. Any window that shows a picture can keep one beside its bitmap.

#include <cstdint>
#include <memory>
#include <optional>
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
    // The same, and something is about to be drawn over those rows: under Normal too they are
    // kept, and the bitmap is taken to have something over it from then on.
    void DrawnToOverlay(TBitmap& Bitmap, int Top, int Bottom);
    // The bitmap is about to be drawn as the axis cut at C, with Over (if given) drawn over each
    // row. Seen with a deficiency or with something over it, its rows as shown are begun on
    // helper threads straight into the bitmap, shown band by band as AxisRowsSeen makes them
    // ready, in place of the true colours: true if so. Otherwise the render draws the true
    // colours itself. RowsAPart as colour::AxisCutSeen::StartRows takes it.
    bool AxisCutComing(TBitmap& Bitmap, TAxis Axis, std::uint8_t C,
                       const colour::AxisCutSeen::RowOverlay* Over = nullptr, std::size_t RowsAPart = 0);
    // Whether a 256 x 256 axis cut, with something drawn over its rows or not, has its rows made
    // on the helpers (see AxisCutComing).
    bool RowsOnHelpers(bool Overlaid) const { return vision_ != colour::Vision::Normal || Overlaid; }
    // The rows of the cut coming up to Bottom - 1 are written as seen (waited for, or worked out
    // here) and marked written, for a repaint to show.
    void AxisRowsSeen(TBitmap& Bitmap, int Bottom);
    // The bitmap has just been drawn as the axis cut at C (as seen, if AxisCutComing said so):
    // its true colours are known to be the cut's, and nothing of them is copied.
    void AxisCutDrawn(TBitmap& Bitmap, TAxis Axis, std::uint8_t C);

    // Lines or marks are about to be drawn over the picture: the true colours are kept first, as
    // they are under any other vision, until the next rows drawn in true colours.
    void Overlaying(const TBitmap& Bitmap);

    // The colour pixel (X, Y) was drawn in, whatever the bitmap shows.
    colour::Srgb8 TrueColour(const TBitmap& Bitmap, int X, int Y) const;
    // The colours the bitmap's pixels were drawn in, rows of TrueBytesPerLine bytes: those kept,
    // or the bitmap's own while the vision is Normal.
    const std::uint8_t* TrueBits(const TBitmap& Bitmap) {
        if (!Kept()) return Bitmap.Bits();
        Materialize();
        return true_.data();
    }
    int TrueBytesPerLine(const TBitmap& Bitmap) {
        if (!Kept()) return Bitmap.BytesPerLine();
        Materialize();
        return static_cast<int>(rowBytes_);
    }

private:
    bool Kept() const { return vision_ != colour::Vision::Normal || overlaid_; }
    void Keep(const TBitmap& Bitmap, int Top, int Bottom);
    void Show(TBitmap& Bitmap, int Top, int Bottom);
    const std::uint8_t* TrueRow(int y) const { return true_.data() + static_cast<std::size_t>(y) * rowBytes_; }
    // The true colours known as an axis cut written out as the kept rows.
    void Materialize();

    colour::Vision vision_ = colour::Vision::Normal;
    // The true colours, rows of 3 bytes a pixel as the bitmap's, while the vision is not Normal.
    std::vector<std::uint8_t> true_;
    std::size_t rowBytes_ = 0;
    int height_ = 0;
    // Something is drawn over the bitmap shown Normal: its true colours are those kept.
    bool overlaid_ = false;
    // The axis cut whose colours the true colours are, while they are known so and not yet
    // written out: the bitmap's own under Normal with nothing over it, otherwise those kept.
    struct AxisCut {
        TAxis Axis;
        std::uint8_t C;
    };
    std::optional<AxisCut> cut_;
    // The axis cut coming as seen, being worked out into the bitmap with what is drawn over its
    // rows (kept here while the helpers may call it), and how many of its rows are marked
    // written so far.
    colour::AxisCutSeen::RowOverlay comingOver_;
    std::unique_ptr<colour::AxisCutSeen> coming_;
    AxisCut comingCut_{TAxis::Red, 0};
    int comingShown_ = 0;
};

// A file name for the picture as seen: "cut-red-128.png" becomes "cut-red-128-protanopia.png"
// (the vision's name before the extension); a Normal view leaves the name as it is.
std::string SeenFileName(const std::string& Name, colour::Vision Vision);
