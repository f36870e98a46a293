// The picture menu's "Lines" on the real forms: the choice checked, the lines drawn over each
// render from its colours and handed on with it, and nothing changed at all without them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QWidget>
#include <QWindow>

#include "Colour.h"
#include "Control_Panel.h"
#include "Cut.h"
#include "CutLines.h"
#include "Graph2d.h"
#include "RenderCounter.h"

namespace {

class LinesOverCut : public testing::Test {
protected:
    void SetUp() override { Application->CreateForm(ControlPanel); }
    void TearDown() override { Application->DestroyForms(); }

    static const TBitmap& Raster() { return *Draw2D->Image1->Picture->Bitmap; }

    // The "Lines" submenu of the picture's menu.
    static QMenu* LinesMenu() {
        const auto* menu = Draw2D->Image1->Widget()->findChild<QMenu*>();
        if (!menu) return nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == "Lines") return action->menu();
        return nullptr;
    }
    static std::vector<bool> Checked() {
        std::vector<bool> checked;
        for (const QAction* action : LinesMenu()->actions()) checked.push_back(action->isChecked());
        return checked;
    }
    static void Choose(int index) { LinesMenu()->actions().at(index)->trigger(); }

    // A render as the user asks for it: the axis button, the text in the box, the cut it gives.
    struct Case {
        TRadioButton* button;
        TAxis axis;
        const char* text;
        std::uint8_t c;
    };

    static void Render(TRadioButton* axis, const char* coordinate) {
        axis->Checked = true;
        ControlPanel->EditCoor->Text = coordinate;
        ControlPanel->Button1->Click();
    }

    // The raster's bytes, row by row, without the rows' padding.
    static std::vector<std::uint8_t> Pixels(const TBitmap& bitmap) {
        std::vector<std::uint8_t> pixels;
        for (int y = 0; y < bitmap.Height; ++y) {
            const TRasterByte* row = bitmap.ScanLine(y);
            for (int i = 0; i < 3 * bitmap.Width; ++i) pixels.push_back(row[i]);
        }
        return pixels;
    }

    // The colours the drawing window keeps as the picture's own, as Pixels gives the raster's.
    static std::vector<std::uint8_t> TrueColours() {
        std::vector<std::uint8_t> pixels;
        for (int y = 0; y < 256; ++y) {
            const auto* row = reinterpret_cast<const std::uint8_t*>(Draw2D->TrueBits()) +
                              static_cast<std::size_t>(y) * Draw2D->TrueBytesPerLine();
            pixels.insert(pixels.end(), row, row + 3 * 256);
        }
        return pixels;
    }

    // The cut's own picture, in the raster's order (blue, green, red), 256 x 256.
    static std::vector<std::uint8_t> TrueCut(TAxis axis, std::uint8_t c) {
        std::vector<std::uint8_t> pixels;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const TCubePoint p = PicturePoint(axis, c, x, y);
                pixels.push_back(static_cast<std::uint8_t>(p.B));
                pixels.push_back(static_cast<std::uint8_t>(p.G));
                pixels.push_back(static_cast<std::uint8_t>(p.R));
            }
        return pixels;
    }

    // Checks the raster against the cut with the panel's lines over it: the lines are those
    // the cut's own colours give, made as for that axis cut; each line pixel is black or white, whichever stands out;
    // every other pixel is the cut's own, but where a label is written.
    static void ExpectLinesOver(TAxis axis, std::uint8_t c, TLines lines) {
        const std::vector<std::uint8_t> cut = TrueCut(axis, c), shown = Pixels(Raster());
        const TPictureAxes axes = PictureAxes(axis);
        const TAxisColours colours{static_cast<int>(axis), static_cast<int>(axes.Across), static_cast<int>(axes.Down), c};
        const TLineMap expected = LinesOf(lines, {cut.data(), 256, 256, 3 * 256, nullptr, colours});
        const TLineMap& drawn = ControlPanel->DrawnLines();
        ASSERT_EQ(drawn.Level, expected.Level);
        int linePixels = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                bool labelled = false;
                for (const TLineLabel& label : ControlPanel->DrawnLabels())
                    labelled |= x >= label.Left - 3 && x < label.Left + label.Width + 3 &&
                                y >= label.Top - 3 && y < label.Top + label.Height + 3;
                if (labelled) continue;
                const std::size_t i = 3 * (static_cast<std::size_t>(y) * 256 + x);
                if (drawn.At(x, y)) {
                    ++linePixels;
                    const std::uint8_t line = DarkLineOver(cut[i + 2], cut[i + 1], cut[i]) ? 0 : 255;
                    ASSERT_EQ(shown[i], line) << x << ", " << y;
                    ASSERT_EQ(shown[i + 1], line) << x << ", " << y;
                    ASSERT_EQ(shown[i + 2], line) << x << ", " << y;
                } else {
                    ASSERT_TRUE(shown[i] == cut[i] && shown[i + 1] == cut[i + 1] && shown[i + 2] == cut[i + 2])
                        << "pixel " << x << ", " << y << " is not the cut's own";
                }
            }
        EXPECT_GT(linePixels, 100) << "lines were drawn";
        // A label's text is black with a white halo over colours a line is drawn black over,
        // white with a black one elsewhere; the halo, round every stroke, covers more pixels
        // wholly than the strokes do.
        for (const TLineLabel& label : ControlPanel->DrawnLabels()) {
            const std::size_t centre =
                3 * (static_cast<std::size_t>(label.Top + label.Height / 2) * 256 + label.Left + label.Width / 2);
            const bool dark = DarkLineOver(cut[centre + 2], cut[centre + 1], cut[centre]);
            int black = 0, white = 0;
            for (int y = label.Top; y < label.Top + label.Height; ++y)
                for (int x = label.Left; x < label.Left + label.Width; ++x) {
                    const std::uint8_t* p = &shown[3 * (static_cast<std::size_t>(y) * 256 + x)];
                    black += p[0] == 0 && p[1] == 0 && p[2] == 0;
                    white += p[0] == 255 && p[1] == 255 && p[2] == 255;
                }
            EXPECT_EQ(white > black, dark)
                << "the label of level " << label.Level << " at " << label.Left << ", " << label.Top;
        }
    }
};

TEST_F(LinesOverCut, TheMenuChecksTheChoiceAloneAndRendersWithIt) {
    ASSERT_NE(LinesMenu(), nullptr);
    QStringList texts;
    for (const QAction* action : LinesMenu()->actions()) texts << action->text();
    EXPECT_EQ(texts, (QStringList{"None", "Lightness", "Hue", "Chroma"}));
    EXPECT_EQ(Checked(), (std::vector<bool>{true, false, false, false}));

    // Before any render a choice only checks: the white picture stays white.
    RenderCounter renders;
    Choose(2);
    EXPECT_EQ(Checked(), (std::vector<bool>{false, false, true, false}));
    EXPECT_EQ(ControlPanel->Lines(), TLines::Hue);
    EXPECT_EQ(renders.Count(), 0);

    Render(ControlPanel->BlueButton, "128");
    ASSERT_EQ(renders.Count(), 1);
    ExpectLinesOver(TAxis::Blue, 128, TLines::Hue);
    struct Step {
        int choice;
        TLines lines;
    };
    for (const Step step : {Step{3, TLines::Chroma}, Step{1, TLines::Lightness}, Step{0, TLines::None}}) {
        SCOPED_TRACE(static_cast<int>(step.lines));
        const int before = renders.Count();
        Choose(step.choice);
        std::vector<bool> checked(4, false);
        checked[step.choice] = true;
        EXPECT_EQ(Checked(), checked);
        EXPECT_EQ(ControlPanel->Lines(), step.lines);
        EXPECT_EQ(renders.Count(), before + 1) << "the cut on screen is drawn again with the lines chosen";
        if (step.lines != TLines::None) ExpectLinesOver(TAxis::Blue, 128, step.lines);
    }
    EXPECT_EQ(Pixels(Raster()), TrueCut(TAxis::Blue, 128)) << "None takes the lines away";
}

TEST_F(LinesOverCut, LinesFollowEachNewRenderAndGoWithThePictureItHandsOn) {
    Choose(1);
    // What the cube view and anyone else told of a render sees: the picture with its lines.
    std::vector<std::uint8_t> handedOn;
    ControlPanel->OnCutRendered.Add(
        [&handedOn](TObject*, const TPlane&, const TBitmap& bitmap) { handedOn = Pixels(bitmap); });
    const Case cases[] = {
        {ControlPanel->RedButton, TAxis::Red, "128", 128},
        {ControlPanel->BlueButton, TAxis::Blue, "0", 0},
        {ControlPanel->GreenButton, TAxis::Green, "255", 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(AxisName(c.axis));
        Render(c.button, c.text);
        ExpectLinesOver(c.axis, c.c, TLines::Lightness);
        EXPECT_EQ(handedOn, Pixels(Raster()));
        // Under the lines the hint and Copy Colour still read this cut's own colours.
        EXPECT_EQ(TrueColours(), TrueCut(c.axis, c.c));
    }
}

// A tilted cut's lines come band by band too: each repaint shows the lines of the rows it shows
// but its last, whose lines come with the next band; then the labels alone. The lines are those
// the cut's own colours give, inside the cube alone, seen as drawn or otherwise.
TEST_F(LinesOverCut, ATiltedCutsLinesComeWithItsBands) {
    const TPlane plane = PlaneThrough(*PlaneAlong(1, 1, 1, 0), {128, 128, 128});
    Choose(1);
    // The drawing window on screen, for its repaints to be watched.
    const auto exposed = [] {
        const QWindow* window = Draw2D->Image1->Widget()->window()->windowHandle();
        return window && window->isExposed();
    };
    for (int turn = 0; turn < 200 && !exposed(); ++turn) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    for (const colour::Vision vision : {colour::Vision::Normal, colour::Vision::Protanopia}) {
        SCOPED_TRACE(colour::VisionName(vision));
        ControlPanel->ViewAs(vision);
        ControlPanel->ShowPlane(plane);
        const TLineMap drawn = ControlPanel->DrawnLines();
        const std::vector<std::uint8_t> shown = Pixels(Raster()), truth = TrueColours();
        std::vector<std::uint8_t> inside(256 * 256);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) inside[y * 256 + x] = !Raster().IsTransparent(x, y);
        EXPECT_EQ(drawn.Level, LinesOf(TLines::Lightness, {truth.data(), 256, 256, 3 * 256, inside.data()}).Level);
        // The line pixels away from the labels, as the finished picture shows them.
        std::vector<std::pair<int, int>> lineAt;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                bool labelled = false;
                for (const TLineLabel& label : ControlPanel->DrawnLabels())
                    labelled |= x >= label.Left - 3 && x < label.Left + label.Width + 3 && y >= label.Top - 3 &&
                                y < label.Top + label.Height + 3;
                if (drawn.At(x, y) && !labelled) lineAt.push_back({x, y});
            }
        ASSERT_GT(lineAt.size(), 100u);

        ControlPanel->ShowPlane(PlaneThrough(*PlaneAlong(1, 1, 1, 0), {40, 40, 40}));
        int paints = 0, wrong = 0;
        Draw2D->Image1->OnPaintBegin = [&](TObject*) {
            // Paint k shows rows up to 16 (k - 1), the lines of those above the last.
            const int lined = paints == 0 ? 0 : std::min(256, 16 * paints);
            ++paints;
            for (const auto& [x, y] : lineAt) {
                if (y >= lined) continue;
                const std::size_t i = 3 * (static_cast<std::size_t>(y) * 256 + x);
                const TRasterByte* p = std::as_const(Raster()).ScanLine(y) + 3 * x;
                wrong += p[0] != shown[i] || p[1] != shown[i + 1] || p[2] != shown[i + 2];
            }
        };
        ControlPanel->ShowPlane(plane);
        Draw2D->Image1->OnPaintBegin = nullptr;
        EXPECT_EQ(wrong, 0) << "a repaint showed rows without their lines";
        EXPECT_EQ(paints, 18) << "the 17 bands and the labels";
        EXPECT_EQ(Pixels(Raster()), shown);
    }
    ControlPanel->ViewAs(colour::Vision::Normal);
}

TEST_F(LinesOverCut, WithoutLinesEachRenderIsTheCutAloneByteForByte) {
    const Case cases[] = {
        {ControlPanel->RedButton, TAxis::Red, "128", 128},
        {ControlPanel->BlueButton, TAxis::Blue, "0", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(AxisName(c.axis));
        Render(c.button, c.text);
        EXPECT_EQ(Pixels(Raster()), TrueCut(c.axis, c.c));
        EXPECT_TRUE(ControlPanel->DrawnLines().Level.empty());
        EXPECT_TRUE(ControlPanel->DrawnLabels().empty());
    }
}

}  // namespace
