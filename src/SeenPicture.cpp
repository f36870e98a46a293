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
        if (overlaid_ && Top == 0 && Bottom == Bitmap.Height) overlaid_ = false;
        else if (overlaid_) Keep(Bitmap, Top, Bottom);
        return;
    }
    Keep(Bitmap, Top, Bottom);
    Show(Bitmap, Top, Bottom);
}

void TSeenPicture::AxisCutComing(TAxis Axis, std::uint8_t C) {
    coming_.reset();
    if (vision_ == colour::Vision::Normal || colour::CutThreads() <= 1) return;
    constexpr std::size_t kRowBytes = 3 * 256;
    comingRows_.resize(kRowBytes * 256);
    coming_ = std::make_unique<colour::AxisCutSeen>(vision_, static_cast<int>(Axis),
                                                    static_cast<int>(PictureAxes(Axis).Across), C);
    comingAxis_ = Axis;
    comingC_ = C;
    coming_->StartRows(comingRows_.data(), kRowBytes, 256, 256, colour::CutThreads());
}

void TSeenPicture::AxisCutDrawn(TBitmap& Bitmap, TAxis Axis, std::uint8_t C) {
    const std::unique_ptr<colour::AxisCutSeen> coming = std::move(coming_);
    // Shown as drawn, or not a whole cut: what any drawing of the whole bitmap does.
    if (vision_ == colour::Vision::Normal || Bitmap.Width != 256 || Bitmap.Height != 256)
        return Drawn(Bitmap, 0, Bitmap.Height);
    Keep(Bitmap, 0, 256);
    if (coming && comingAxis_ == Axis && comingC_ == C) {
        coming->FinishRows();
        for (int y = 0; y < 256; ++y) {
            const std::uint8_t* row = comingRows_.data() + static_cast<std::size_t>(y) * 3 * 256;
            std::copy(row, row + 3 * 256, Bytes(Bitmap.ScanLine(y)));
        }
        return;
    }
    const colour::AxisCutSeen cut(vision_, static_cast<int>(Axis), static_cast<int>(PictureAxes(Axis).Across), C);
    for (int y = 0; y < 256; ++y) Bitmap.ScanLine(y);  // each row marked as written
    cut.Rows(Bytes(Bitmap.ScanLine(0)), static_cast<std::size_t>(Bitmap.BytesPerLine()), 256, 256,
             colour::CutThreads());
}

// Rows Top to Bottom - 1 of the bitmap as seen, from the true colours kept.
void TSeenPicture::Show(TBitmap& Bitmap, int Top, int Bottom) {
    if (Top >= Bottom) return;
    for (int y = Top; y < Bottom; ++y) Bitmap.ScanLine(y);  // each row marked as written
    colour::SimulateRows(vision_, TrueRow(Top), rowBytes_, Bytes(Bitmap.ScanLine(Top)),
                         static_cast<std::size_t>(Bitmap.BytesPerLine()), static_cast<std::size_t>(Bitmap.Width),
                         static_cast<std::size_t>(Bottom - Top));
}

void TSeenPicture::Overlaying(const TBitmap& Bitmap) {
    if (Kept()) return;
    Keep(Bitmap, 0, Bitmap.Height);
    overlaid_ = true;
}

colour::Srgb8 TSeenPicture::TrueColour(const TBitmap& Bitmap, int X, int Y) const {
    const bool kept = Kept() && Y < height_ &&
                      3 * static_cast<std::size_t>(X) < rowBytes_;
    const std::uint8_t* pixel = (kept ? TrueRow(Y) : Bytes(Bitmap.ScanLine(Y))) + 3 * X;
    return {pixel[2], pixel[1], pixel[0]};
}

// Copies rows of the bitmap as true colours, first fitting the store to the bitmap's size.
void TSeenPicture::Keep(const TBitmap& Bitmap, int Top, int Bottom) {
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(Bitmap.Width);
    const int height = Bitmap.Height;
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
