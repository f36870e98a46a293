#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

#include "Graph2d.h"
#include "forms/Graphics.h"

namespace {

struct Bgr {
    std::uint8_t b, g, r;
    bool operator==(const Bgr&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Bgr& p) {
    return out << "(B " << int(p.b) << ", G " << int(p.g) << ", R " << int(p.r) << ")";
}

Bgr PixelAt(const TBitmap& bitmap, int x, int y) {
    const TRasterByte* row = bitmap.ScanLine(y);
    return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
}

void Resize(TBitmap& bitmap, int width, int height) {
    bitmap.PixelFormat = pf24bit;
    bitmap.Width = width;
    bitmap.Height = height;
}

TEST(Bitmap, RowsArePaddedToFourBytesAndCountFromTheTop) {
    struct Case {
        int width, bytesPerLine;
    };
    for (const Case c : {Case{1, 4}, Case{2, 8}, Case{3, 12}, Case{4, 12}, Case{5, 16},
                         Case{256, 768}, Case{500, 1500}}) {
        TBitmap bitmap;
        Resize(bitmap, c.width, 3);
        EXPECT_EQ(bitmap.BytesPerLine(), c.bytesPerLine) << "width " << c.width;
        EXPECT_EQ(static_cast<const void*>(bitmap.ScanLine(0)), bitmap.Bits())
            << "row 0 is the top row";
        EXPECT_EQ(bitmap.ScanLine(2) - bitmap.ScanLine(1), c.bytesPerLine);
    }
}

TEST(Bitmap, ResizingLeavesAZeroedRasterOfTheNewSize) {
    TBitmap bitmap;
    Resize(bitmap, 500, 500);
    bitmap.ScanLine(499)[1499] = 7;
    Resize(bitmap, 256, 256);
    EXPECT_EQ(static_cast<int>(bitmap.Width), 256);
    EXPECT_EQ(static_cast<int>(bitmap.Height), 256);
    for (int y = 0; y < 256; ++y)
        for (int i = 0; i < 768; ++i) ASSERT_EQ(bitmap.ScanLine(y)[i], 0) << "row " << y;
}

TEST(Bitmap, RefusesRowsOutsideTheRasterAndNegativeSizes) {
    TBitmap bitmap;
    Resize(bitmap, 4, 4);
    for (int y : {-1, 4, 1 << 30}) EXPECT_THROW(bitmap.ScanLine(y), std::out_of_range) << y;
    EXPECT_THROW(bitmap.Width = -1, std::out_of_range);
    EXPECT_EQ(static_cast<int>(bitmap.Width), 4);
}

// Draws a rectangle on a 6 x 5 bitmap of black pixels and maps it: '.' untouched, 'P' pen,
// 'B' brush.
std::string DrawnMap(int x1, int y1, int x2, int y2) {
    TBitmap bitmap;
    Resize(bitmap, 6, 5);
    bitmap.Canvas->Pen->Color = 0x0000FF;    // red
    bitmap.Canvas->Brush->Color = 0x00FF00;  // green
    bitmap.Canvas->Rectangle(x1, y1, x2, y2);
    std::string map;
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            const Bgr p = PixelAt(bitmap, x, y);
            map += p == Bgr{0, 0, 255} ? 'P' : p == Bgr{0, 255, 0} ? 'B' : p == Bgr{0, 0, 0} ? '.' : '?';
        }
        map += '\n';
    }
    return map;
}

TEST(Canvas, RectangleColoursUpToButNotIncludingTheRightAndBottomEdges) {
    struct Case {
        const char* what;
        int x1, y1, x2, y2;
        const char* map;
    };
    const Case cases[] = {
        {"outline with the pen, inside with the brush", 1, 1, 5, 4,
         "......\n"
         ".PPPP.\n"
         ".PBBP.\n"
         ".PPPP.\n"
         "......\n"},
        {"the whole bitmap", 0, 0, 6, 5,
         "PPPPPP\n"
         "PBBBBP\n"
         "PBBBBP\n"
         "PBBBBP\n"
         "PPPPPP\n"},
        {"clipped at the far edges: the outline is beyond them", 3, 2, 9, 9,
         "......\n"
         "......\n"
         "...PPP\n"
         "...PBB\n"
         "...PBB\n"},
        {"clipped at the near edges", -2, -2, 2, 2,
         "BP....\n"
         "PP....\n"
         "......\n"
         "......\n"
         "......\n"},
        {"one pixel", 2, 2, 3, 3,
         "......\n"
         "......\n"
         "..P...\n"
         "......\n"
         "......\n"},
        {"empty", 2, 2, 2, 4,
         "......\n"
         "......\n"
         "......\n"
         "......\n"
         "......\n"},
        {"entirely outside", 7, 0, 9, 3,
         "......\n"
         "......\n"
         "......\n"
         "......\n"
         "......\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(DrawnMap(c.x1, c.y1, c.x2, c.y2), c.map) << c.what;
}

TEST(Canvas, DrawingTellsTheBitmapsViewer) {
    TBitmap bitmap;
    Resize(bitmap, 2, 2);
    int changes = 0;
    bitmap.OnChange = [&] { ++changes; };
    bitmap.Canvas->Rectangle(0, 0, 2, 2);
    EXPECT_EQ(changes, 1);
}

// The drawing window's own raster primitives.
class DrawingWindowRaster : public testing::Test {
protected:
    void SetUp() override {
        Application->CreateForm(Draw2D);
        Draw2D->InitImage(256, 256);
    }
    void TearDown() override { Application->DestroyForms(); }

    const TBitmap& Raster() const { return *Draw2D->Image1->Picture->Bitmap; }
};

TEST_F(DrawingWindowRaster, FillImageColoursEveryPixel) {
    struct Case {
        std::uint8_t r, g, b;
    };
    for (const Case c : {Case{255, 255, 255}, Case{1, 2, 3}, Case{0, 0, 0}}) {
        Draw2D->FillImage(c.r, c.g, c.b);
        EXPECT_EQ(static_cast<int>(Draw2D->Image1->Width), 256);
        EXPECT_EQ(static_cast<int>(Draw2D->Image1->Height), 256);
        EXPECT_EQ(Draw2D->Image1->Canvas->Brush->Color, TColor(c.r | c.g << 8 | c.b << 16));
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                ASSERT_EQ(PixelAt(Raster(), x, y), (Bgr{c.b, c.g, c.r})) << x << ", " << y;
    }
}

TEST_F(DrawingWindowRaster, PutPixelWritesBlueGreenRedIntoItsRowOnly) {
    Draw2D->FillImage(0, 0, 0);
    struct Case {
        int x, y;
        std::uint8_t r, g, b;
    };
    for (const Case c : {Case{0, 0, 10, 20, 30}, Case{255, 255, 1, 2, 3}, Case{17, 200, 255, 0, 128}}) {
        Draw2D->PutPixel({c.x, c.y}, c.r, c.g, c.b);
        const TRasterByte* row = Raster().ScanLine(c.y);
        EXPECT_EQ(row[3 * c.x], c.b);
        EXPECT_EQ(row[3 * c.x + 1], c.g);
        EXPECT_EQ(row[3 * c.x + 2], c.r);
    }
    // Bytes 765 to 767 of the bottom row hold the last pixel.
    EXPECT_EQ(Raster().ScanLine(255)[765], 3);
    EXPECT_EQ(Raster().ScanLine(255)[767], 1);
    // Nothing else changed: three pixels written, the rest still black.
    int written = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) written += !(PixelAt(Raster(), x, y) == Bgr{0, 0, 0});
    EXPECT_EQ(written, 3);
}

}  // namespace
