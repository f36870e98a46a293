#include <gtest/gtest.h>

#include <cstdint>

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include "Graph2d.h"

namespace {

class DrawingWindow : public testing::Test {
protected:
    // CreateForm fills in the global Draw2D, which the tests then use directly; TearDown destroys
    // the forms, so no raster or window size carries over to the next test.
    void SetUp() override { Application->CreateForm(Draw2D); }
    void TearDown() override { Application->DestroyForms(); }

    // What the window shows: its last painted content, not a fresh rendering of it.
    static QImage Screen() {
        QWidget* window = Draw2D->Widget();
        // Grabbing through the screen by window id copies pixels that are already there. Rendering
        // the widget instead would paint it anew and hide a missing repaint.
        return window->screen()->grabWindow(window->winId()).toImage();
    }
};

TEST_F(DrawingWindow, CreatedOnItsOwnShowsA500By500ImageUnderItsOwnCaption) {
    EXPECT_EQ(Draw2D->Caption(), "2D - Curves");
    EXPECT_TRUE(Draw2D->Visible());
    EXPECT_EQ(Application->MainForm(), Draw2D);
    EXPECT_EQ(Draw2D->ClientWidth(), 500);
    EXPECT_EQ(Draw2D->ClientHeight(), 500);
    EXPECT_EQ(static_cast<int>(Draw2D->Image1->Picture->Bitmap->Width), 500);
    EXPECT_EQ(static_cast<int>(Draw2D->Image1->Picture->Bitmap->Height), 500);
    EXPECT_EQ(Draw2D->Image1->Width(), 500);
    EXPECT_EQ(Draw2D->Image1->Height(), 500);
    EXPECT_EQ(Draw2D->Image1->Align(), alNone);
    EXPECT_EQ(Draw2D->Panel1->Align(), alClient);
    EXPECT_EQ(Draw2D->Color(), clWhite);
    EXPECT_EQ(Draw2D->Image1->Parent(), Draw2D->Panel1);
}

TEST_F(DrawingWindow, APixelReachesTheScreenOnlyWithARepaint) {
    Draw2D->FillImage(255, 255, 255);
    QApplication::processEvents();  // the fill's own scheduled repaint
    ASSERT_EQ(Screen().pixelColor(10, 20), QColor(255, 255, 255));

    // Changes the raster alone; the grab right after it must still find the white left by the
    // fill.
    Draw2D->PutPixel({10, 20}, 200, 100, 50);
    EXPECT_EQ(Screen().pixelColor(10, 20), QColor(255, 255, 255)) << "shown before a repaint";

    Draw2D->Image1->Repaint();
    const QImage shown = Screen();
    EXPECT_EQ(shown.pixelColor(10, 20), QColor(200, 100, 50));
    EXPECT_EQ(shown.pixelColor(11, 20), QColor(255, 255, 255)) << "unscaled, at the top-left";
    EXPECT_EQ(shown.pixelColor(499, 499), QColor(255, 255, 255));
}

// A repaint shows every pixel written since the picture was last shown, also when a paint for
// another reason (here one of a small corner) has come between the writing and the repaint.
TEST_F(DrawingWindow, ARepaintShowsWhatAPartialPaintInBetweenLeftOut) {
    Draw2D->FillImage(255, 255, 255);
    QApplication::processEvents();
    const struct {
        int x, y;
    } written[] = {{10, 20}, {400, 20}, {200, 300}, {499, 499}};
    for (const auto& p : written) Draw2D->PutPixel({p.x, p.y}, 200, 100, 50);
    Draw2D->Image1->Widget()->repaint(QRect(0, 0, 50, 50));
    EXPECT_EQ(Screen().pixelColor(200, 300), QColor(255, 255, 255)) << "shown before a repaint";

    Draw2D->Image1->Repaint();
    const QImage shown = Screen();
    for (const auto& p : written)
        EXPECT_EQ(shown.pixelColor(p.x, p.y), QColor(200, 100, 50)) << p.x << ", " << p.y;
    EXPECT_EQ(shown.pixelColor(201, 300), QColor(255, 255, 255));
}

// The painted frame is the raster, byte for byte, whatever the width (rows padded or not, of
// any length) and whatever the bytes.
TEST_F(DrawingWindow, APaintedFrameIsTheRasterByteForByte) {
    // At three bytes a pixel these widths give rows of 768, 111, 3 and 57 bytes; only the first is
    // a multiple of four.
    for (const int width : {256, 37, 1, 19}) {
        constexpr int height = 7;
        Draw2D->InitImage(width, height);
        TBitmap& bitmap = *Draw2D->Image1->Picture->Bitmap;
        // The pattern wraps modulo 256: at width 37, row 1, byte 2 it is 178 + 53 + 37 = 268,
        // stored as 12. Neighbouring bytes and neighbouring rows differ, so a swapped channel or a
        // shifted row shows up.
        for (int y = 0; y < height; ++y)
            for (int i = 0; i < 3 * width; ++i)
                bitmap.ScanLine(y)[i] = static_cast<std::uint8_t>(i * 89 + y * 53 + width);
        QApplication::processEvents();  // the window on screen
        Draw2D->Image1->Repaint();

        // RGB888 gives three bytes a pixel whatever format the grab came in. The window may be
        // larger than a narrow raster, so the sizes below are only lower bounds.
        const QImage shown = Screen().convertToFormat(QImage::Format_RGB888);
        ASSERT_GE(shown.width(), width);
        ASSERT_GE(shown.height(), height);
        for (int y = 0; y < height; ++y) {
            const TRasterByte* row = bitmap.ScanLine(y);
            const uchar* frame = shown.constScanLine(y);
            for (int x = 0; x < width; ++x) {
                // The raster stores blue, green, red and the grab red, green, blue, hence index 2
                // against index 0.
                ASSERT_EQ(frame[3 * x], row[3 * x + 2]) << "red at (" << x << ", " << y << "), width " << width;
                ASSERT_EQ(frame[3 * x + 1], row[3 * x + 1]) << "green at (" << x << ", " << y << "), width " << width;
                ASSERT_EQ(frame[3 * x + 2], row[3 * x]) << "blue at (" << x << ", " << y << "), width " << width;
            }
        }
    }
}

// A repaint puts its rows where the image lies in sight as it is now: a window shown over part
// of it between two repaints keeps that part, and the rest shows the rows written.
TEST_F(DrawingWindow, ARepaintLeavesWhatHasComeToCoverTheImageSinceTheLastOne) {
    Draw2D->FillImage(255, 255, 255);
    QApplication::processEvents();
    Draw2D->PutPixel({10, 20}, 200, 100, 50);
    Draw2D->Image1->Repaint();
    ASSERT_EQ(Screen().pixelColor(10, 20), QColor(200, 100, 50));

    QWidget cover(Draw2D->Panel1->Widget());
    cover.setGeometry(100, 0, 100, 500);
    cover.setAutoFillBackground(true);
    QPalette palette = cover.palette();
    palette.setColor(QPalette::Window, QColor(0, 0, 255));
    cover.setPalette(palette);
    cover.show();
    cover.raise();
    QApplication::processEvents();
    cover.repaint();  // the cover on the screen
    ASSERT_EQ(Screen().pixelColor(150, 20), QColor(0, 0, 255));

    for (const int x : {50, 150, 250}) Draw2D->PutPixel({x, 20}, 10, 200, 30);
    Draw2D->Image1->Repaint();
    const QImage shown = Screen();
    EXPECT_EQ(shown.pixelColor(150, 20), QColor(0, 0, 255)) << "painted over the cover";
    EXPECT_EQ(shown.pixelColor(50, 20), QColor(10, 200, 30));
    EXPECT_EQ(shown.pixelColor(250, 20), QColor(10, 200, 30));
}

TEST_F(DrawingWindow, AnEnlargedWindowShowsThePanelBeyondTheImage) {
    Draw2D->InitImage(256, 256);
    Draw2D->FillImage(0, 0, 255);
    Draw2D->ClientWidth = 400;
    Draw2D->ClientHeight = 300;
    QApplication::processEvents();

    EXPECT_EQ(Draw2D->Panel1->Width(), 400);
    EXPECT_EQ(Draw2D->Panel1->Height(), 300);
    EXPECT_EQ(Draw2D->Image1->Width(), 256);
    EXPECT_EQ(Draw2D->Image1->Left(), 0);

    const QImage shown = Screen();
    EXPECT_EQ(shown.pixelColor(255, 255), QColor(0, 0, 255));
    // Read from the palette, so the test holds under any style. The two points lie right of the
    // 256-pixel image and below it, both inside 400 x 300.
    const QColor panel = Draw2D->Panel1->Widget()->palette().color(QPalette::Window);
    EXPECT_EQ(shown.pixelColor(300, 100), panel);
    EXPECT_EQ(shown.pixelColor(100, 280), panel);
}

TEST_F(DrawingWindow, AnImageLargerThanItsBitmapShowsThePanelBeyondTheBitmap) {
    QApplication::processEvents();  // the black 500 x 500 raster is on screen
    ASSERT_EQ(Screen().pixelColor(300, 300), QColor(0, 0, 0));

    // Resizes the bitmap directly rather than through InitImage. The points checked later lie
    // outside 256 x 256 but inside the original 500 x 500.
    Draw2D->Image1->Picture->Bitmap->Width = 256;
    Draw2D->Image1->Picture->Bitmap->Height = 256;
    Draw2D->FillImage(0, 0, 255);
    Draw2D->Image1->Repaint();

    const QImage shown = Screen();
    EXPECT_EQ(shown.pixelColor(255, 255), QColor(0, 0, 255));
    const QColor panel = Draw2D->Panel1->Widget()->palette().color(QPalette::Window);
    EXPECT_EQ(shown.pixelColor(300, 300), panel) << "what the image leaves bare shows the panel";
    EXPECT_EQ(shown.pixelColor(100, 400), panel);
}

}  // namespace
