// Text a bitmap's canvas writes from the images it keeps is the same as the text drawn anew in
// the same place, within a unit of rounding a channel but for a few smoothed edge pixels,
// whatever was written before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include "forms/Graphics.h"

namespace {

struct TextCase {
    const char* what;
    std::string text;
    TColor colour;
    std::optional<TColor> halo;
    int x, y;
};

const TextCase kTexts[] = {
    {"plain", "50", clBlack, std::nullopt, 20, 20},
    {"with a halo", "120\u00B0", clWhite, clBlack, 40, 40},
    {"the same text in other colours", "120\u00B0", clBlack, clWhite, 80, 40},
    {"the same text without a halo", "120\u00B0", clBlack, std::nullopt, 80, 70},
    {"over the left and top edges", "0.15", clWhite, clBlack, -6, -4},
    {"over the right and bottom edges", "0.35", 0x0000C0, clWhite, 110, 118},
};

constexpr int kSize = 128;

// A bitmap of a ramp of colours, for the text to lie over.
void Ramp(TBitmap& bitmap) {
    bitmap.Width = kSize;
    bitmap.Height = kSize;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            TRasterByte* pixel = bitmap.ScanLine(y) + 3 * x;
            pixel[0] = static_cast<std::uint8_t>(2 * x);
            pixel[1] = static_cast<std::uint8_t>(2 * y);
            pixel[2] = static_cast<std::uint8_t>(x + y);
        }
    bitmap.TakeWrittenRows();
}

// The text drawn straight onto the bitmap's pixels: the outline stroked with the halo's pen,
// then filled.
void DrawAnew(TBitmap& bitmap, const TextCase& text) {
    QImage view(reinterpret_cast<uchar*>(bitmap.ScanLine(0)), bitmap.Width, bitmap.Height, bitmap.BytesPerLine(),
                QImage::Format_BGR888);
    QPainter painter(&view);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font;
    font.setPixelSize(10);
    QPainterPath path;
    path.addText(text.x, text.y + QFontMetrics(font).ascent(), font, QString::fromStdString(text.text));
    const auto qcolor = [](TColor c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); };
    if (text.halo) painter.strokePath(path, QPen(qcolor(*text.halo), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.fillPath(path, qcolor(text.colour));
}

void Write(TBitmap& bitmap, const TextCase& text) {
    bitmap.Canvas->Font->Height = -10;
    bitmap.Canvas->Font->Color = text.colour;
    bitmap.Canvas->Font->Halo = text.halo;
    bitmap.Canvas->TextOut(text.x, text.y, text.text);
}

TEST(CanvasText, TextFromMemoryIsTheTextDrawnAnew) {
    // One canvas writes every case, so that each text after the first may come from an image
    // made for another colour or place; each is checked against a fresh drawing of it alone.
    TBitmap written, expected, ground;
    Ramp(ground);
    for (const TextCase& text : kTexts) {
        SCOPED_TRACE(text.what);
        for (int pass = 0; pass < 2; ++pass) {  // made, then from memory
            SCOPED_TRACE(pass == 0 ? "made" : "from memory");
            Ramp(written);
            Write(written, text);
            const TBitmap::WrittenRows rows = written.TakeWrittenRows();
            Ramp(expected);
            DrawAnew(expected, text);
            int worst = 0, inked = 0, apart = 0;
            for (int y = 0; y < kSize; ++y)
                for (int i = 0; i < 3 * kSize; ++i) {
                    const int byte = std::as_const(written).ScanLine(y)[i];
                    const int d = std::abs(byte - std::as_const(expected).ScanLine(y)[i]);
                    apart += d > 1;
                    worst = std::max(worst, d);
                    if (byte != std::as_const(ground).ScanLine(y)[i]) {
                        ++inked;
                        // What the text changes, the next repaint shows.
                        EXPECT_TRUE(y >= rows.Top && y < rows.Bottom) << "row " << y;
                    }
                }
            // The smoothing of a drawing anew may round a few edge pixels of a curve differently
            // with the text elsewhere on the device; the rest agree to a unit.
            EXPECT_LE(apart, 12);
            EXPECT_LE(worst, 32);
            EXPECT_GT(inked, 20);
        }
    }
}

TEST(CanvasText, SizesAreMeasuredInTheFontOfTheMoment) {
    TBitmap bitmap;
    TCanvas& canvas = *bitmap.Canvas;
    for (const int height : {10, 20, 10}) {
        canvas.Font->Height = -height;
        QFont font;
        font.setPixelSize(height);
        EXPECT_EQ(canvas.TextWidth("120\u00B0"), QFontMetrics(font).horizontalAdvance(QString::fromUtf8("120\u00B0")));
        EXPECT_EQ(canvas.TextHeight("0"), QFontMetrics(font).height());
    }
}

}  // namespace
