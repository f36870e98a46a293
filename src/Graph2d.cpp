#include "Graph2d.h"

#include <cstdio>
#include <utility>

#include "forms/Clipboard.h"

TDraw2D* Draw2D = nullptr;

void TDraw2D::FormCreate(TObject*) {
    InitImage(500, 500);
    Image1->AddMenuCommand("Copy Colour", "Ctrl+Shift+C", Handler(this, &TDraw2D::CopyColour));
    const std::pair<const char*, std::string (*)(colour::Srgb8)> notations[] = {
        {"Hex", colour::CssHex},       {"rgb()", colour::CssRgb},     {"hsl()", colour::CssHsl},
        {"hwb()", colour::CssHwb},     {"lab()", colour::CssLab},     {"lch()", colour::CssLch},
        {"oklab()", colour::CssOklab}, {"oklch()", colour::CssOklch},
    };
    for (const auto& [caption, notation] : notations)
        Image1->AddSubmenuCommand("Copy Colour As", caption, [this, css = notation](TObject*) { CopyColourAs(css); });
    Image1->OnPixelHint = [this](TObject*, int X, int Y, std::string& Hint) { Hint = PixelHintText(X, Y); };
}

void TDraw2D::InitImage(std::int32_t Width, std::int32_t Height) {
    Image1->Align = alNone;
    Image1->Picture->Bitmap->PixelFormat = pf24bit;
    Image1->Picture->Bitmap->Width = Width;
    Image1->Picture->Bitmap->Height = Height;
    Image1->Width = Width;
    Image1->Height = Height;
    Visible = true;
}

void TDraw2D::FillImage(std::uint8_t R, std::uint8_t G, std::uint8_t B) {
    const TColor C = R + 256 * G + 65536 * B;
    Image1->Canvas->Pen->Color = C;
    Image1->Canvas->Brush->Color = C;
    Image1->Canvas->Rectangle(0, 0, Image1->Width, Image1->Height);
    RasterDrawn();
}

namespace {

// "R 128, G 12, B 200 — #800CC8"
std::string ChannelsAndHex(colour::Srgb8 c) {
    char text[64];
    std::snprintf(text, sizeof text, "R %u, G %u, B %u \u2014 #%02X%02X%02X", unsigned{c.r}, unsigned{c.g},
                  unsigned{c.b}, unsigned{c.r}, unsigned{c.g}, unsigned{c.b});
    return text;
}

}  // namespace

// The colour copied is the one the picture was drawn in: what the cube holds there.
void TDraw2D::CopyColour(TObject*) {
    int x = 0, y = 0;
    if (!Image1->MousePixel(x, y)) return;  // the pointer is not on the picture
    // Off the cube a tilted cut shows only the window's colour, which is no colour of the cut.
    if (Image1->Picture->Bitmap->IsTransparent(x, y)) return;
    const colour::Srgb8 c = TrueColour(x, y);
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", unsigned{c.r}, unsigned{c.g}, unsigned{c.b});
    Clipboard()->AsText = text;
}

void TDraw2D::CopyColourAs(std::string (*Notation)(colour::Srgb8)) {
    int x = 0, y = 0;
    if (!Image1->MousePixel(x, y) || Image1->Picture->Bitmap->IsTransparent(x, y)) return;
    Clipboard()->AsText = Notation(TrueColour(x, y));
}

void TDraw2D::SetViewAs(colour::Vision Vision) {
    seen_.SetVision(Vision, *Image1->Picture->Bitmap);
    Image1->Repaint();
}

void TDraw2D::RasterDrawn() { seen_.Drawn(*Image1->Picture->Bitmap, 0, Image1->Picture->Bitmap->Height); }

void TDraw2D::BandDrawn(int Top, int Bottom) {
    TBitmap& bitmap = *Image1->Picture->Bitmap;
    if (ViewAs() != colour::Vision::Normal)
        seen_.Drawn(bitmap, Top, Bottom);
    else if (Bottom >= bitmap.Height)
        RasterDrawn();
}

void TDraw2D::AxisCutDrawn(TAxis Axis, std::uint8_t C) { seen_.AxisCutDrawn(*Image1->Picture->Bitmap, Axis, C); }

colour::Srgb8 TDraw2D::TrueColour(int X, int Y) const { return seen_.TrueColour(*Image1->Picture->Bitmap, X, Y); }

std::string TDraw2D::PixelHintText(int X, int Y) const {
    const colour::Srgb8 c = TrueColour(X, Y);
    std::string hint = "x " + std::to_string(X) + ", y " + std::to_string(Y) + " \u2014 " + ChannelsAndHex(c) +
                       "\n" + colour::CssHsl(c) + " \u2014 " + colour::CssLab(c) + " \u2014 " + colour::CssOklch(c);
    if (ViewAs() != colour::Vision::Normal) {
        const TBitmap& bitmap = *Image1->Picture->Bitmap;  // read as constant: no row marked written
        const TRasterByte* shown = bitmap.ScanLine(Y) + 3 * X;
        hint += std::string("\nAs seen with ") + colour::VisionName(ViewAs()) + ": " +
                ChannelsAndHex({shown[2], shown[1], shown[0]});
    }
    return hint;
}
