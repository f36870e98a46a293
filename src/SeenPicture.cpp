#include "SeenPicture.h"

#include <algorithm>

namespace {

// A raster row's bytes as the colour unit takes them.
std::uint8_t* Bytes(TRasterByte* row) { return reinterpret_cast<std::uint8_t*>(row); }
const std::uint8_t* Bytes(const TRasterByte* row) { return reinterpret_cast<const std::uint8_t*>(row); }

}  // namespace

void TSeenPicture::SetVision(colour::Vision Vision, TBitmap& Bitmap) {
    if (Vision == vision_) return;
    coming_.reset();  // a cut begun as seen another way
    const int height = Bitmap.Height, width = Bitmap.Width;
    if (Kept()) Materialize();
    if (!Kept()) Keep(Bitmap, 0, height);
    vision_ = Vision;
    // Kept rows of another size (the bitmap resized under a view) cannot be shown again: the
    // bitmap's own are taken as true.
    if (rowBytes_ != 3 * static_cast<std::size_t>(width) || height_ != height) Keep(Bitmap, 0, height);
    Show(Bitmap, 0, height);
    if (vision_ == colour::Vision::Normal) {
        true_.clear();
        true_.shrink_to_fit();
        rowBytes_ = 0;
        height_ = 0;
        overlaid_ = false;
    }
}

void TSeenPicture::Drawn(TBitmap& Bitmap, int Top, int Bottom) {
    Top = std::max(Top, 0);
    Bottom = std::min<int>(Bottom, Bitmap.Height);
    if (vision_ == colour::Vision::Normal) {
        // Drawn anew in true colours, the whole bitmap has nothing over it; some rows of it
        // are kept as the others are.
        if (overlaid_ && Top == 0 && Bottom == Bitmap.Height) {
            overlaid_ = false;
            cut_.reset();
        } else if (overlaid_) {
            Keep(Bitmap, Top, Bottom);
        } else if (Top < Bottom) {
            cut_.reset();  // the bitmap's own colours, no longer the cut's
        }
        return;
    }
    Keep(Bitmap, Top, Bottom);
    Show(Bitmap, Top, Bottom);
}

void TSeenPicture::DrawnToOverlay(TBitmap& Bitmap, int Top, int Bottom) {
    if (vision_ != colour::Vision::Normal) return Drawn(Bitmap, Top, Bottom);
    Top = std::max(Top, 0);
    Bottom = std::min<int>(Bottom, Bitmap.Height);
    Keep(Bitmap, Top, Bottom);
    overlaid_ = true;
}

bool TSeenPicture::AxisCutComing(TBitmap& Bitmap, TAxis Axis, std::uint8_t C,
                                 const colour::AxisCutSeen::RowOverlay* Over, std::size_t RowsAPart) {
    coming_.reset();
    if (!RowsOnHelpers(Over != nullptr) || Bitmap.Width != 256 || Bitmap.Height != 256) return false;
    coming_ = std::make_unique<colour::AxisCutSeen>(vision_, static_cast<int>(Axis),
                                                    static_cast<int>(PictureAxes(Axis).Across), C);
    comingCut_ = {Axis, C};
    comingOver_ = Over ? *Over : nullptr;
    // Row 0 is marked written with it: the first repaint, once it is ready, shows it.
    comingShown_ = 1;
    coming_->StartRows(Bytes(Bitmap.ScanLine(0)), static_cast<std::size_t>(Bitmap.BytesPerLine()), 256, 256,
                       colour::CutThreads(), Over ? &comingOver_ : nullptr, RowsAPart);
    return true;
}

void TSeenPicture::AxisRowsSeen(TBitmap& Bitmap, int Bottom) {
    if (!coming_) return;
    Bottom = std::min(Bottom, 256);
    coming_->RowsDone(static_cast<std::size_t>(Bottom));
    for (; comingShown_ < Bottom; ++comingShown_) Bitmap.ScanLine(comingShown_);  // each row marked as written
}

void TSeenPicture::AxisCutDrawn(TBitmap& Bitmap, TAxis Axis, std::uint8_t C) {
    if (coming_ && comingCut_.Axis == Axis && comingCut_.C == C) {
        AxisRowsSeen(Bitmap, 256);
        coming_.reset();  // its helpers' part ended
        cut_ = AxisCut{Axis, C};
        // Under Normal, what was drawn over the rows makes the bitmap's colours other than true.
        if (vision_ == colour::Vision::Normal) overlaid_ = static_cast<bool>(comingOver_);
        return;
    }
    coming_.reset();
    if (vision_ == colour::Vision::Normal && Bitmap.Width == 256 && Bitmap.Height == 256) {
        Drawn(Bitmap, 0, 256);
        if (!overlaid_) cut_ = AxisCut{Axis, C};
        return;
    }
    // Not a whole cut, or drawn in true colours under another vision: what any drawing of the
    // whole bitmap does.
    Drawn(Bitmap, 0, Bitmap.Height);
}

// Rows Top to Bottom - 1 of the bitmap as seen, from the true colours kept.
void TSeenPicture::Show(TBitmap& Bitmap, int Top, int Bottom) {
    if (Top >= Bottom) return;
    Materialize();
    for (int y = Top; y < Bottom; ++y) Bitmap.ScanLine(y);  // each row marked as written
    colour::SimulateRows(vision_, TrueRow(Top), rowBytes_, Bytes(Bitmap.ScanLine(Top)),
                         static_cast<std::size_t>(Bitmap.BytesPerLine()), static_cast<std::size_t>(Bitmap.Width),
                         static_cast<std::size_t>(Bottom - Top));
}

void TSeenPicture::Overlaying(const TBitmap& Bitmap) {
    if (Kept()) return;
    // Known as an axis cut, the true colours need no copy.
    if (!cut_) Keep(Bitmap, 0, Bitmap.Height);
    overlaid_ = true;
}

colour::Srgb8 TSeenPicture::TrueColour(const TBitmap& Bitmap, int X, int Y) const {
    if (cut_ && X >= 0 && X < 256 && Y >= 0 && Y < 256) {
        const TCubePoint p = PicturePoint(cut_->Axis, cut_->C, X, Y);
        return {static_cast<std::uint8_t>(p.R), static_cast<std::uint8_t>(p.G), static_cast<std::uint8_t>(p.B)};
    }
    const bool kept = Kept() && Y < height_ &&
                      3 * static_cast<std::size_t>(X) < rowBytes_;
    const std::uint8_t* pixel = (kept ? TrueRow(Y) : Bytes(Bitmap.ScanLine(Y))) + 3 * X;
    return {pixel[2], pixel[1], pixel[0]};
}

void TSeenPicture::Materialize() {
    if (!cut_) return;
    constexpr std::size_t kRowBytes = 3 * 256;
    rowBytes_ = kRowBytes;
    height_ = 256;
    true_.resize(kRowBytes * 256);
    const colour::AxisCutSeen cut(colour::Vision::Normal, static_cast<int>(cut_->Axis),
                                  static_cast<int>(PictureAxes(cut_->Axis).Across), cut_->C);
    for (int y = 0; y < 256; ++y)
        cut.Row(static_cast<std::uint8_t>(y), true_.data() + static_cast<std::size_t>(y) * kRowBytes, 256);
    cut_.reset();
}

// Copies rows of the bitmap as true colours, first fitting the store to the bitmap's size.
void TSeenPicture::Keep(const TBitmap& Bitmap, int Top, int Bottom) {
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(Bitmap.Width);
    const int height = Bitmap.Height;
    // Kept whole, the bitmap's rows replace the cut known; in part, they are written over it.
    if (Top <= 0 && Bottom >= height)
        cut_.reset();
    else
        Materialize();
    if (rowBytes != rowBytes_ || height != height_) {
        rowBytes_ = rowBytes;
        height_ = height;
        true_.assign(rowBytes * static_cast<std::size_t>(height), 0);
        Top = 0;  // rows of another size say nothing of this one
        Bottom = height;
    }
    for (int y = Top; y < Bottom; ++y) {
        const std::uint8_t* row = Bytes(Bitmap.ScanLine(y));
        std::copy(row, row + rowBytes, true_.data() + static_cast<std::size_t>(y) * rowBytes);
    }
}

std::string SeenFileName(const std::string& Name, colour::Vision Vision) {
    if (Vision == colour::Vision::Normal) return Name;
    const std::string suffix = std::string("-") + colour::VisionName(Vision);
    const std::size_t dot = Name.rfind('.');
    if (dot == std::string::npos || dot == 0) return Name + suffix;
    return Name.substr(0, dot) + suffix + Name.substr(dot);
}
