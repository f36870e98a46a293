#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QScreen>
#include <QWidget>

#include "Control_Panel.h"
#include "Graph2d.h"

namespace {

// The program as it starts: the control panel, which creates the drawing window.
class Program : public testing::Test {
protected:
    void SetUp() override {
        Application->CreateForm(ControlPanel);
        QApplication::processEvents();
    }
    void TearDown() override { Application->DestroyForms(); }

    static const TBitmap& Raster() { return *Draw2D->Image1->Picture->Bitmap; }

    static void Press(TButton* button) {
        static_cast<QAbstractButton*>(button->Widget())->click();
    }

    static void Choose(TRadioButton* axis, const std::string& coordinate) {
        static_cast<QAbstractButton*>(axis->Widget())->click();
        ControlPanel->EditCoor->Text = coordinate;
    }

    static std::vector<std::uint8_t> RasterBytes() {
        std::vector<std::uint8_t> bytes;
        for (int y = 0; y < Raster().Height; ++y)
            bytes.insert(bytes.end(), Raster().ScanLine(y), Raster().ScanLine(y) + 3 * 256);
        return bytes;
    }
};

TEST_F(Program, StartsWithTheRedAxisAt128AndAWhite256By256DrawingWindow) {
    EXPECT_TRUE(ControlPanel->RedButton->Checked());
    EXPECT_FALSE(ControlPanel->GreenButton->Checked());
    EXPECT_FALSE(ControlPanel->BlueButton->Checked());
    EXPECT_EQ(ControlPanel->EditCoor->Text(), "128");

    EXPECT_EQ(Draw2D->Caption(), "Cut of RGB Box");
    EXPECT_EQ(Draw2D->ClientWidth(), 256);
    EXPECT_EQ(Draw2D->ClientHeight(), 256);
    EXPECT_EQ(static_cast<int>(Raster().Width), 256);
    EXPECT_EQ(static_cast<int>(Raster().Height), 256);
    const QImage shown = Draw2D->Widget()->screen()->grabWindow(Draw2D->Widget()->winId()).toImage();
    ASSERT_EQ(shown.size(), QSize(256, 256));
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            ASSERT_EQ(shown.pixelColor(x, y), QColor(Qt::white)) << x << ", " << y;
            ASSERT_EQ(Raster().ScanLine(y)[3 * x + 1], 255) << x << ", " << y;
        }

    EXPECT_EQ(Application->MainForm(), Draw2D) << "its creation completed first";
    EXPECT_NE(Application->MainForm(), ControlPanel);
    EXPECT_TRUE(Draw2D->Visible());
    EXPECT_TRUE(ControlPanel->Visible());
    EXPECT_EQ(ControlPanel->Left(), 32);
    EXPECT_EQ(ControlPanel->Top(), 118);
}

enum class Axis { Red, Green, Blue };

// (R, G, B) of pixel (x, y) in the cut perpendicular to `axis` at coordinate c.
std::array<int, 3> CutPixel(Axis axis, int c, int x, int y) {
    switch (axis) {
        case Axis::Red: return {c, x, y};
        case Axis::Green: return {x, c, y};
        case Axis::Blue: break;
    }
    return {x, y, c};
}

TRadioButton* ButtonFor(Axis axis) {
    return axis == Axis::Red     ? ControlPanel->RedButton
           : axis == Axis::Green ? ControlPanel->GreenButton
                                 : ControlPanel->BlueButton;
}

TEST_F(Program, StartRendersTheWholeCutForEveryAxisAndCoordinateText) {
    struct Case {
        Axis axis;
        const char* text;
        int c;
    };
    const Case cases[] = {
        {Axis::Red, "128", 128},  {Axis::Green, "0", 0},    {Axis::Blue, "255", 255},
        {Axis::Red, "300", 44},   {Axis::Green, "-1", 255}, {Axis::Blue, "", 0},
        {Axis::Red, "$80", 128},  {Axis::Green, " 64", 64}, {Axis::Blue, "12a", 12},
        {Axis::Red, "-5x", 5},    {Axis::Green, "256", 0},  {Axis::Blue, "$ff", 255},
    };
    // Each case follows another on the same raster, so every pixel must have been replaced.
    for (const Case& c : cases) {
        Choose(ButtonFor(c.axis), c.text);
        Press(ControlPanel->Button1);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const TRasterByte* pixel = Raster().ScanLine(y) + 3 * x;
                const std::array<int, 3> shown = {pixel[2], pixel[1], pixel[0]};
                ASSERT_EQ(shown, CutPixel(c.axis, c.c, x, y))
                    << "text \"" << c.text << "\" at (" << x << ", " << y << ")";
            }
        EXPECT_EQ(ControlPanel->EditCoor->Text(), c.text) << "the text is left as typed";
    }
}

// The row loop built for baseline x86-64 and the one built for AVX2 (where the processor has
// it) each write every pixel of a row of the cut, and nothing of the rows around it.
TEST_F(Program, EveryBuildOfTheRowLoopWritesTheCutsRow) {
    using PaintRow = void (*)(TAxis, std::uint8_t, std::int32_t);
    struct Path {
        const char* name;
        PaintRow paint;
        bool available;
    };
    const Path paths[] = {{"baseline", PaintCutRowBaseline, true},
                          {"AVX2", PaintCutRowAvx2, CanPaintCutRowAvx2()}};
    const std::pair<TAxis, Axis> axes[] = {
        {TAxis::Red, Axis::Red}, {TAxis::Green, Axis::Green}, {TAxis::Blue, Axis::Blue}};
    for (const Path& path : paths) {
        if (!path.available) continue;
        for (const auto& [axis, expected] : axes) {
            for (const int y : {0, 77, 255}) {
                Draw2D->FillImage(1, 2, 3);
                path.paint(axis, 200, y);
                for (const int row : {y - 1, y, y + 1}) {
                    if (row < 0 || row > 255) continue;
                    for (int x = 0; x < 256; ++x) {
                        const TRasterByte* pixel = Raster().ScanLine(row) + 3 * x;
                        const std::array<int, 3> shown = {pixel[2], pixel[1], pixel[0]};
                        const std::array<int, 3> wanted =
                            row == y ? CutPixel(expected, 200, x, y) : std::array<int, 3>{1, 2, 3};
                        ASSERT_EQ(shown, wanted) << path.name << " loop, row " << y << ", pixel ("
                                                 << x << ", " << row << ")";
                    }
                }
            }
        }
    }
}

TEST_F(Program, StartingAgainWithTheSameInputsGivesTheSameRaster) {
    Choose(ControlPanel->GreenButton, "77");
    Press(ControlPanel->Button1);
    const std::vector<std::uint8_t> first = RasterBytes();
    Draw2D->FillImage(9, 9, 9);
    Press(ControlPanel->Button1);
    EXPECT_EQ(RasterBytes(), first);
}

// Records, at every paint of the image, how many rows from the top the render has written.
// A band repaint may skip the toolkit's paint event, so the image's own paint-begin event marks
// each paint.
struct PaintWatcher {
    std::vector<int> rowsWrittenAtPaint;

    PaintWatcher() {
        Draw2D->Image1->OnPaintBegin = [this](TObject*) {
            int rows = 0;
            while (rows < 256 && Raster().ScanLine(rows)[0] != kSentinel) ++rows;
            rowsWrittenAtPaint.push_back(rows);
        };
    }
    ~PaintWatcher() { Draw2D->Image1->OnPaintBegin = nullptr; }

    static constexpr std::uint8_t kSentinel = 1;  // blue 1 at x 0: no pixel of the cut has it
    static const TBitmap& Raster() { return *Draw2D->Image1->Picture->Bitmap; }
};

TEST_F(Program, ARenderRepaintsAfterEverySixteenthRowAndAtTheEnd) {
    Choose(ControlPanel->BlueButton, "200");
    Draw2D->FillImage(0, 0, PaintWatcher::kSentinel);
    QApplication::processEvents();  // the fill's own repaint, before the render

    PaintWatcher watcher;
    Press(ControlPanel->Button1);

    // Row y is written before the repaint that follows it: 1, 17, 33, ... 241 rows, then all.
    std::vector<int> expected;
    for (int y = 0; y <= 240; y += 16) expected.push_back(y + 1);
    expected.push_back(256);
    EXPECT_EQ(watcher.rowsWrittenAtPaint, expected);
}

// Renders, the image's part of the window's backing store overwritten before each paint with a
// colour no cut has, and returns the part each paint put there (the rectangle round the pixels
// it put); Painted is told of every pixel a paint put there, with its colour.
std::vector<QRect> BandsPainted(const std::function<void()>& Render,
                                const std::function<void(int X, int Y, QRgb Colour)>& Painted) {
    QWidget* widget = Draw2D->Image1->Widget();
    QBackingStore* store = widget->window()->backingStore();
    if (!store || !store->paintDevice() || store->paintDevice()->devType() != QInternal::Image) {
        ADD_FAILURE() << "no backing store image to watch";
        return {};
    }
    auto& screen = static_cast<QImage&>(*store->paintDevice());
    const QPoint at = widget->mapTo(widget->window(), QPoint(0, 0));
    EXPECT_TRUE(screen.rect().contains(QRect(at, QSize(256, 256))));
    constexpr QRgb kMarker = 0xFF010203;  // the cut at blue 200 has no blue of 3, nor as seen
    std::vector<QRect> painted;
    const auto markAndRecord = [&](bool record) {
        QRect part;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const QRgb colour = screen.pixel(at.x() + x, at.y() + y);
                if (colour != kMarker) {
                    part |= QRect(x, y, 1, 1);
                    if (record) Painted(x, y, colour);
                }
                screen.setPixel(at.x() + x, at.y() + y, kMarker);
            }
        if (record) painted.push_back(part);
    };
    bool first = true;
    Draw2D->Image1->OnPaintBegin = [&](TObject*) {
        markAndRecord(!first);
        first = false;
    };
    Render();
    Draw2D->Image1->OnPaintBegin = nullptr;
    markAndRecord(true);
    return painted;
}

// The rows a render's repaints put on the screen one after another: the first the top row, then
// 16 rows at a time, the last rows 241 to 255.
std::vector<QRect> RenderBands() {
    std::vector<QRect> bands{QRect(0, 0, 256, 1)};
    for (int y = 16; y <= 240; y += 16) bands.push_back(QRect(0, y - 15, 256, 16));
    bands.push_back(QRect(0, 241, 256, 15));
    return bands;
}

// Each repaint of a render paints just the rows written since the one before, across the
// whole width. Seen in the window's backing store: the rows a paint put there are those no
// longer in the colour they were overwritten with.
TEST_F(Program, EachRepaintOfARenderPaintsOnlyTheRowsWrittenSinceTheLast) {
    QApplication::processEvents();  // nothing left over from the start to paint
    Choose(ControlPanel->BlueButton, "200");
    QApplication::processEvents();

    EXPECT_EQ(BandsPainted([] { Press(ControlPanel->Button1); }, [](int, int, QRgb) {}), RenderBands());

    // A whole paint afterwards (the window uncovered) shows the finished cut, as the bands did.
    QWidget* widget = Draw2D->Image1->Widget();
    const QImage whole = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const TBitmap& raster = *Draw2D->Image1->Picture->Bitmap;
    ASSERT_EQ(whole.size(), QSize(256, 256));
    int wrong = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const auto* bgr = raster.ScanLine(y) + 3 * x;
            wrong += whole.pixel(x, y) != qRgb(bgr[2], bgr[1], bgr[0]);
        }
    EXPECT_EQ(wrong, 0);
}

// Text drawn on the picture's canvas and repainted is shown by that one repaint of the part it
// covers; nothing of it is painted again once the events waiting have been handled. Text drawn
// without a repaint is shown in the normal course of events.
TEST_F(Program, CanvasDrawingIsShownByRepaintingThePartItWrote) {
    Choose(ControlPanel->BlueButton, "200");
    Press(ControlPanel->Button1);
    QApplication::processEvents();  // nothing left over from the render to paint
    TCanvas& canvas = *Draw2D->Image1->Canvas;
    canvas.Font->Height = -10;
    canvas.Font->Color = clBlack;
    int paintsAfter = 0;
    const std::vector<QRect> painted = BandsPainted(
        [&] {
            canvas.TextOut(20, 100, "50");
            Draw2D->Image1->Repaint();
            Draw2D->Image1->OnPaintBegin = [&](TObject*) { ++paintsAfter; };
            for (int turn = 0; turn < 10; ++turn) QApplication::processEvents(QEventLoop::AllEvents, 10);
        },
        [](int, int, QRgb) {});
    ASSERT_EQ(painted.size(), 1u);
    const int height = canvas.TextHeight("50"), width = canvas.TextWidth("50");
    EXPECT_LE(painted[0].top(), 100 + height / 2);
    EXPECT_GE(painted[0].top(), 100 - height);
    EXPECT_LE(painted[0].height(), 2 * height);
    EXPECT_GE(painted[0].left(), 20 - 3);
    EXPECT_LE(painted[0].right(), 20 + width + 3) << "more than the text's part of its rows was painted";
    EXPECT_EQ(paintsAfter, 0) << "the part shown was painted again";

    // Two texts far apart, repainted together: the parts between them are not painted.
    const QRect first(20 - 3, 30 - 3, width + 6, height + 6), second(200 - 3, 200 - 3, width + 6, height + 6);
    int outside = 0;
    const std::vector<QRect> both = BandsPainted(
        [&] {
            canvas.TextOut(20, 30, "50");
            canvas.TextOut(200, 200, "50");
            Draw2D->Image1->Repaint();
        },
        [&](int x, int y, QRgb) { outside += !first.contains(x, y) && !second.contains(x, y); });
    ASSERT_EQ(both.size(), 1u);
    EXPECT_TRUE(both[0].intersects(first) && both[0].intersects(second)) << "both texts were painted";
    EXPECT_EQ(outside, 0) << "pixels painted away from the texts";

    // Without a repaint of its own, the text is shown once the event loop turns.
    Draw2D->Image1->OnPaintBegin = [&](TObject*) { ++paintsAfter; };
    canvas.TextOut(20, 150, "60");
    for (int turn = 0; turn < 100 && paintsAfter == 0; ++turn)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    Draw2D->Image1->OnPaintBegin = nullptr;
    EXPECT_EQ(paintsAfter, 1);
}

// Seen with a deficiency, a render shows each band as seen at the moment it shows it under
// Normal, and never the true colours first; the true colours stay those of the cut.
TEST_F(Program, SeenWithADeficiencyEachBandOfARenderIsShownAsSeen) {
    for (const colour::Vision vision : {colour::Vision::Deuteranopia, colour::Vision::Achromatopsia}) {
        SCOPED_TRACE(colour::VisionName(vision));
        ControlPanel->ViewAs(vision);
        Choose(ControlPanel->BlueButton, "200");
        QApplication::processEvents();
        int wrong = 0;
        const auto seen = [&](int x, int y, QRgb colour) {
            const colour::Srgb8 as = colour::Simulate(vision, {static_cast<std::uint8_t>(x),
                                                               static_cast<std::uint8_t>(y), 200});
            wrong += colour != qRgb(as.r, as.g, as.b);
        };
        EXPECT_EQ(BandsPainted([] { Press(ControlPanel->Button1); }, seen), RenderBands());
        EXPECT_EQ(wrong, 0) << "pixels painted other than as seen";
        EXPECT_EQ(Draw2D->TrueColour(17, 230), (colour::Srgb8{17, 230, 200}));

        // A tilted plane's bands too, each pixel as its true colour is seen (off the cube, the
        // window's colour).
        std::vector<std::pair<QPoint, QRgb>> painted;
        const std::vector<QRect> bands = BandsPainted([] { ControlPanel->ShowPlane(*PlaneAlong(1, 1, 1, 128)); },
                                                      [&](int x, int y, QRgb colour) { painted.push_back({{x, y}, colour}); });
        EXPECT_EQ(bands, RenderBands());
        wrong = 0;
        for (const auto& [at, colour] : painted) {
            const colour::Srgb8 as = colour::Simulate(vision, Draw2D->TrueColour(at.x(), at.y()));
            wrong += colour != qRgb(as.r, as.g, as.b);
        }
        EXPECT_EQ(wrong, 0) << "tilted pixels painted other than as seen";
    }
    // Back under Normal, the picture shows the true colours kept under the view.
    std::vector<colour::Srgb8> truth;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) truth.push_back(Draw2D->TrueColour(x, y));
    ControlPanel->ViewAs(colour::Vision::Normal);
    int wrong = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const TRasterByte* pixel = Draw2D->Image1->Picture->Bitmap->ScanLine(y) + 3 * x;
            wrong += !(colour::Srgb8{pixel[2], pixel[1], pixel[0]} == truth[static_cast<std::size_t>(y) * 256 + x]);
        }
    EXPECT_EQ(wrong, 0) << "not back to the true colours";
    const colour::Srgb8 middle = truth[128 * 256 + 128];
    EXPECT_EQ(middle.r + middle.g + middle.b, 384) << "the picture's middle lies on the plane";
}

}  // namespace
