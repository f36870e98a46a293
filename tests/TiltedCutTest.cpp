// Planes through the cube at any tilt: where each position lies, the pictures the panel draws of
// them, what they are called, and how they are saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>

#include "Control_Panel.h"
#include "Cut.h"
#include "CubeView.h"
#include "Graph2d.h"
#include "RenderCounter.h"

namespace {

constexpr double kDegree = std::numbers::pi / 180;
const double kRoot2 = std::sqrt(2.0), kRoot3 = std::sqrt(3.0);

TPlane Along(double r, double g, double b, std::uint8_t position) { return *PlaneAlong(r, g, b, position); }

TEST(PlanePosition, RunsFromTheLowestCornerToTheHighestWithTheCentreWhereItBelongs) {
    struct Case {
        std::array<double, 3> normal;
        std::uint8_t position;
        double offset;  // Normal . colour on the plane, the normal of unit length
    };
    const double tilt = std::cos(kDegree) * 128 + std::sin(kDegree) * 128;  // through (128, 128, .)
    const Case cases[] = {
        {{1, 0, 0}, 0, 0},
        {{1, 0, 0}, 128, 128},
        {{0, 0, 1}, 255, 255},
        // R+G+B = 3 x position.
        {{1, 1, 1}, 0, 0},
        {{1, 1, 1}, 128, 384 / kRoot3},
        {{1, 1, 1}, 255, 765 / kRoot3},
        // Against an axis the count starts at the far face.
        {{-1, 0, 0}, 0, -255},
        {{-1, 0, 0}, 255, 0},
        // Both signs: the lowest corner at 0, R = G at 128, the highest corner at 255.
        {{1, -1, 0}, 0, -255 / kRoot2},
        {{1, -1, 0}, 64, -127.5 / kRoot2},
        {{1, -1, 0}, 128, 0},
        {{1, -1, 0}, 255, 255 / kRoot2},
        // A degree off the red axis towards green: a plane of one sign, counted linearly.
        {{std::cos(kDegree), std::sin(kDegree), 0}, 128, tilt},
    };
    for (const Case& c : cases) {
        const TPlane plane = Along(c.normal[0], c.normal[1], c.normal[2], c.position);
        EXPECT_NEAR(PlaneOffset(plane), c.offset, 1e-9)
            << c.normal[0] << ", " << c.normal[1] << ", " << c.normal[2] << " at " << int{c.position};
    }
    // Turned a degree past the red axis towards minus green, where the count is no longer
    // plainly linear, the plane at 128 still passes within half a level of (128, 128, .) as on
    // the other side: the count changes with the normal without a jump.
    const TPlane past = Along(std::cos(kDegree), -std::sin(kDegree), 0, 128);
    EXPECT_NEAR(PlaneOffset(past), std::cos(kDegree) * 128 - std::sin(kDegree) * 128, 0.5);
}

TEST(PlaneText, CaptionsNamesAndDescriptionsSayWhichPlaneItIs) {
    struct Case {
        TPlane plane;
        const char* caption;
        const char* saveName;
        const char* description;
    };
    const Case cases[] = {
        {AxisPlane(TAxis::Red, 128), "R = 128", "cut-red-128.png",
         "Cut perpendicular to the red axis at 128: green grows to the right, blue downwards"},
        {Along(1, 1, 1, 128), "R+G+B = 384", "cut-grey-128.png",
         "Cut perpendicular to the grey axis at 128: a hexagon of hues around grey"},
        {Along(2, 2, 2, 40), "R+G+B = 120", "cut-grey-40.png",
         "Cut perpendicular to the grey axis at 40: a triangle of dark colours around grey"},
        {Along(1, 1, 1, 0), "R+G+B = 0", "cut-grey-0.png", "Cut perpendicular to the grey axis at 0: the black corner"},
        {Along(1, -1, 0, 128), "R = G", "cut-normal-0.71,-0.71,0.00-128.png",
         "Cut through the grey axis where R = G: the tints and shades of blue and yellow"},
        {Along(0, 1, -1, 128), "G = B", "cut-normal-0.00,0.71,-0.71-128.png",
         "Cut through the grey axis where G = B: the tints and shades of red and cyan"},
        {Along(1, -1, 0, 100), "normal 0.71, -0.71, 0.00 at 100", "cut-normal-0.71,-0.71,0.00-100.png",
         "Cut perpendicular to the normal 0.71, -0.71, 0.00 at 100"},
        {Along(0.2126, 0.7152, 0.0722, 128), "normal 0.28, 0.95, 0.10 at 128", "cut-normal-0.28,0.95,0.10-128.png",
         "Cut perpendicular to the normal 0.28, 0.95, 0.10 at 128"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlaneCaption(c.plane), c.caption);
        EXPECT_EQ(SaveName(c.plane), c.saveName);
        EXPECT_EQ(CutDescription(c.plane), c.description);
    }
}

TEST(PlaneNamed, TakesTheNamesAndNormalsTheCommandLineGivesAndRefusesTheRest) {
    struct Case {
        const char* text;
        std::optional<std::array<double, 3>> normal;  // none: refused
        const char* problem;                          // a part of the reason given
    };
    const Case cases[] = {
        {"red", std::array<double, 3>{1, 0, 0}, ""},
        {"blue", std::array<double, 3>{0, 0, 1}, ""},
        {"grey", std::array<double, 3>{1, 1, 1}, ""},
        {"1,-1,0", std::array<double, 3>{1, -1, 0}, ""},
        {"0.2126,0.7152,0.0722", std::array<double, 3>{0.2126, 0.7152, 0.0722}, ""},
        {"0,0,0", std::nullopt, "zero"},
        {"-0,0,0.0", std::nullopt, "zero"},
        {"purple", std::nullopt, "names no plane"},
        {"", std::nullopt, "names no plane"},
        {"Red", std::nullopt, "names no plane"},
        {"gray", std::nullopt, "names no plane"},
        {"1,2", std::nullopt, "three numbers"},
        {"1,2,3,4", std::nullopt, "three numbers"},
        {"1,,3", std::nullopt, "three numbers"},
        {"1,2,", std::nullopt, "three numbers"},
        {"a,b,c", std::nullopt, "three numbers"},
        {"1, 2,3", std::nullopt, "three numbers"},
        {"nan,1,1", std::nullopt, "three numbers"},
        {"inf,0,0", std::nullopt, "three numbers"},
        {"1e999,0,0", std::nullopt, "three numbers"},
    };
    for (const Case& c : cases) {
        std::string problem;
        const std::optional<TPlane> plane = PlaneNamed(c.text, 77, &problem);
        ASSERT_EQ(plane.has_value(), c.normal.has_value()) << '"' << c.text << "\": " << problem;
        if (!plane) {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << '"' << c.text << "\": " << problem;
            continue;
        }
        EXPECT_EQ(plane->Position, 77) << c.text;
        EXPECT_TRUE(HasNormal(*plane, *c.normal)) << c.text;
    }
    EXPECT_EQ(*PlaneNamed("green", 5), AxisPlane(TAxis::Green, 5)) << "an axis by name is that axis cut";
}

// ---------------------------------------------------------------------------------------------
// The pictures

// Lets the event loop run until the plane drawn is at Position, for at most a generous while.
bool WaitForRender(int Position) {
    const QDeadlineTimer deadline(30000);
    const auto done = [Position] { return ControlPanel->DrawnCut() && ControlPanel->DrawnCut()->Position == Position; };
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

class TiltedPicture : public testing::Test {
protected:
    void SetUp() override { Application->CreateForm(ControlPanel); }
    void TearDown() override { Application->DestroyForms(); }

    static TBitmap& Raster() { return *Draw2D->Image1->Picture->Bitmap; }

    struct Pixel {
        bool inside;
        int r, g, b;
    };
    static Pixel At(int x, int y) {
        const TRasterByte* p = Raster().ScanLine(y) + 3 * x;
        return {!Raster().IsTransparent(x, y), p[2], p[1], p[0]};
    }
    static std::vector<std::uint8_t> Bytes() {
        std::vector<std::uint8_t> bytes;
        for (int y = 0; y < 256; ++y) bytes.insert(bytes.end(), Raster().ScanLine(y), Raster().ScanLine(y) + 3 * 256);
        return bytes;
    }
    // Whether some pixel inside the cut shows a colour within `by` of (r, g, b).
    static bool Shows(int r, int g, int b, int by) {
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const Pixel p = At(x, y);
                if (p.inside && std::abs(p.r - r) <= by && std::abs(p.g - g) <= by && std::abs(p.b - b) <= by)
                    return true;
            }
        return false;
    }
};

// The tilted loop, given an axis cut's map, must draw Start's picture byte for byte: the map
// places the axis cuts as the table does, and the loop rounds them to the same values.
TEST_F(TiltedPicture, TheTiltedLoopDrawsTheAxisCutsByteForByteAsStartDoes) {
    struct Loop {
        const char* name;
        void (*paint)(const TCutMap&, TColor, std::int32_t);
    };
    std::vector<Loop> loops = {{"baseline", PaintTiltedRowBaseline}, {"dispatched", PaintTiltedRow}};
    if (CanPaintCutRowAvx2()) loops.push_back({"AVX2", PaintTiltedRowAvx2});
    for (const TAxis axis : {TAxis::Red, TAxis::Green, TAxis::Blue})
        for (const int c : {0, 1, 128, 254, 255}) {
            ControlPanel->ShowPlane(AxisPlane(axis, static_cast<std::uint8_t>(c)));
            ASSERT_FALSE(Raster().HasTransparency()) << "an axis cut lies in the cube everywhere";
            const std::vector<std::uint8_t> start = Bytes();
            for (const Loop& loop : loops) {
                const TCutMap map = CutMap(AxisPlane(axis, static_cast<std::uint8_t>(c)));
                for (int y = 0; y < 256; ++y) loop.paint(map, clBlack, y);
                EXPECT_EQ(Bytes(), start) << loop.name << ", " << AxisName(axis) << " at " << c;
                for (int y = 0; y < 256; ++y)
                    for (int x = 0; x < 256; ++x) ASSERT_TRUE(At(x, y).inside) << loop.name;
            }
        }
}

TEST_F(TiltedPicture, BaselineAndAvx2LoopsDrawTiltedCutsAlike) {
    if (!CanPaintCutRowAvx2()) GTEST_SKIP() << "the processor has no AVX2";
    for (const TPlane& plane : {Along(1, 1, 1, 128), Along(1, -1, 0, 128), Along(0.2126, 0.7152, 0.0722, 17),
                                Along(std::cos(kDegree), 0, std::sin(kDegree), 200),
                                // Small corners of the cube: most groups of columns lie off it.
                                Along(1, 1, 1, 2), Along(1, 1, 1, 253), Along(-1, 2, 0.5, 60)}) {
        const TCutMap map = CutMap(plane);
        for (int y = 0; y < 256; ++y) PaintTiltedRowBaseline(map, 0x123456, y);
        const std::vector<std::uint8_t> baseline = Bytes();
        for (int y = 0; y < 256; ++y) PaintTiltedRowAvx2(map, 0x123456, y);
        EXPECT_EQ(Bytes(), baseline) << PlaneCaption(plane);
    }
}

// Cuts whose colours are known by hand: each pixel lies on the plane, and the corners of the
// polygon the plane cuts out of the cube are in the picture, so the cut is whole.
TEST_F(TiltedPicture, HandComputedCutsArePictured) {
    struct Case {
        TPlane plane;
        std::function<bool(int r, int g, int b)> onPlane;
        std::vector<std::array<int, 3>> corners;
    };
    const Case cases[] = {
        {Along(1, 1, 1, 128), [](int r, int g, int b) { return std::abs(r + g + b - 384) <= 1; },
         {{255, 129, 0}, {255, 0, 129}, {129, 0, 255}, {0, 129, 255}, {0, 255, 129}, {129, 255, 0}}},
        {Along(1, 1, 1, 85), [](int r, int g, int b) { return std::abs(r + g + b - 255) <= 1; },
         {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}}},
        {Along(1, 1, 1, 200), [](int r, int g, int b) { return std::abs(r + g + b - 600) <= 1; },
         {{255, 255, 90}, {255, 90, 255}, {90, 255, 255}}},
        {Along(1, -1, 0, 128), [](int r, int g, int) { return r == g; },
         {{0, 0, 0}, {0, 0, 255}, {255, 255, 255}, {255, 255, 0}}},
        {Along(0, 1, -1, 128), [](int, int g, int b) { return g == b; },
         {{0, 0, 0}, {255, 0, 0}, {255, 255, 255}, {0, 255, 255}}},
    };
    const TColor background = ColorToRGB(Draw2D->Color);
    for (const Case& c : cases) {
        const std::string what = PlaneCaption(c.plane) + " at " + std::to_string(c.plane.Position);
        ControlPanel->ShowPlane(c.plane);
        EXPECT_EQ(ControlPanel->DrawnCut(), c.plane) << what;
        EXPECT_EQ(ControlPanel->EditCoor->Text(), std::to_string(c.plane.Position)) << what;
        int inside = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const Pixel p = At(x, y);
                if (!p.inside) {
                    ASSERT_EQ(p.r | p.g << 8 | p.b << 16, static_cast<int>(background))
                        << what << ": off the cube at " << x << ", " << y << " the window's colour";
                    continue;
                }
                ++inside;
                ASSERT_TRUE(c.onPlane(p.r, p.g, p.b)) << what << " at " << x << ", " << y << ": " << p.r << ", "
                                                      << p.g << ", " << p.b;
            }
        EXPECT_GT(inside, 5000) << what;
        EXPECT_LT(inside, 65536) << what << ": a tilted cut leaves part of the picture empty";
        // A pixel spans up to 1.5 levels of each channel in these pictures.
        for (const auto& corner : c.corners)
            EXPECT_TRUE(Shows(corner[0], corner[1], corner[2], 2))
                << what << ": no " << corner[0] << ", " << corner[1] << ", " << corner[2];
    }
}

// One scale in every direction with angles kept: the distance between two pixels' colours is
// the distance between the pixels times a scale of the normal's own. And the place is fixed: as
// the position sweeps, each pixel moves along the normal by the change of the plane's offset.
TEST_F(TiltedPicture, CutsShowTheirTrueShapeAtAPlaceFixedForTheNormal) {
    const std::array<double, 3> normals[] = {
        {1, 1, 1}, {1, -1, 0}, {0.2126, 0.7152, 0.0722}, {std::cos(kDegree), std::sin(kDegree), 0}, {-1, 2, 0.5}};
    for (const auto& n : normals) {
        const std::string what = std::to_string(n[0]) + ", " + std::to_string(n[1]) + ", " + std::to_string(n[2]);
        std::optional<double> scale;
        std::vector<Pixel> before;
        double offsetBefore = 0;
        for (const int position : {60, 128, 190}) {
            const TPlane plane = Along(n[0], n[1], n[2], static_cast<std::uint8_t>(position));
            ControlPanel->ShowPlane(plane);
            std::vector<Pixel> pixels;
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x) pixels.push_back(At(x, y));
            // Pairs of pixels inside the cut, far apart in every direction.
            struct Pair {
                double apart, colourApart;
            };
            std::vector<Pair> pairs;
            for (int i = 0; i < 65536; i += 331)
                for (int j = i + 1031; j < 65536; j += 1031) {
                    const Pixel &p = pixels[i], &q = pixels[j];
                    const double apart = std::hypot(i % 256 - j % 256, i / 256 - j / 256);
                    if (!p.inside || !q.inside || apart < 60) continue;
                    pairs.push_back({apart, std::sqrt(double((p.r - q.r) * (p.r - q.r) + (p.g - q.g) * (p.g - q.g) +
                                                             (p.b - q.b) * (p.b - q.b)))});
                }
            ASSERT_GT(pairs.size(), 20u) << what << " at " << position;
            // The scale from the pair farthest apart, where rounding weighs least.
            const Pair farthest = *std::max_element(pairs.begin(), pairs.end(),
                                                    [](const Pair& a, const Pair& b) { return a.apart < b.apart; });
            const double seen = farthest.colourApart / farthest.apart;
            if (!scale) scale = seen;
            EXPECT_NEAR(seen, *scale, 0.02) << what << " at " << position << ": the scale changes with the position";
            // Each colour is rounded by up to half a level a channel, so each distance by up to
            // twice sqrt(0.75), the scale's own error growing with the distance.
            for (const Pair& pair : pairs)
                ASSERT_NEAR(pair.colourApart, seen * pair.apart, 2 * std::sqrt(0.75) * (1 + pair.apart / farthest.apart) + 1e-9)
                    << what << " at " << position << ", pixels " << pair.apart << " apart";
            const double offset = PlaneOffset(plane);
            if (!before.empty()) {
                const TPlane unit = Along(n[0], n[1], n[2], 0);
                const double moved = offset - offsetBefore;
                int both = 0;
                for (std::size_t i = 0; i < pixels.size(); i += 101) {
                    if (!pixels[i].inside || !before[i].inside) continue;
                    ++both;
                    const double d[3] = {double(pixels[i].r - before[i].r), double(pixels[i].g - before[i].g),
                                         double(pixels[i].b - before[i].b)};
                    for (int k = 0; k < 3; ++k)
                        ASSERT_NEAR(d[k], moved * unit.Normal[k], 1.0 + 1e-9)
                            << what << ": pixel " << i % 256 << ", " << i / 256 << " moved off the normal";
                }
                EXPECT_GT(both, 50) << what;
            }
            before = pixels;
            offsetBefore = offset;
        }
    }
}

TEST_F(TiltedPicture, StepsMoveATiltedPlaneAlongItsNormalAndStartBringsBackTheAxisCut) {
    ControlPanel->ShowPlane(Along(1, 1, 1, 128));
    struct Case {
        std::uint16_t key;
        int position;
    };
    const Case cases[] = {{VK_UP, 129}, {VK_PRIOR, 145}, {VK_DOWN, 144}, {VK_NEXT, 128}};
    for (const Case& c : cases) {
        std::uint16_t key = c.key;
        ControlPanel->EditCoorKeyDown(ControlPanel->EditCoor, key);
        ASSERT_TRUE(WaitForRender(c.position)) << "no render at " << c.position;
        EXPECT_TRUE(HasNormal(*ControlPanel->DrawnCut(), {1, 1, 1})) << c.position;
        EXPECT_EQ(ControlPanel->EditCoor->Text(), std::to_string(c.position));
        EXPECT_EQ(Draw2D->Image1->ProposedFileName(), "cut-grey-" + std::to_string(c.position) + ".png");
    }
    ControlPanel->Button1->Click();
    EXPECT_EQ(ControlPanel->DrawnCut(), AxisPlane(TAxis::Red, 128));
    EXPECT_FALSE(Raster().HasTransparency());
}

TEST_F(TiltedPicture, ThePlanePresetsDrawTheirPlaneAtTheBoxsCoordinateAndCheckIt) {
    QMenu* planes = nullptr;
    for (QMenu* menu : Draw2D->Image1->Widget()->findChildren<QMenu*>())
        if (menu->title() == "Plane") planes = menu;
    ASSERT_NE(planes, nullptr) << "no Plane submenu in the picture's menu";
    struct Case {
        const char* caption;
        std::array<double, 3> normal;
    };
    const Case cases[] = {
        {"Perpendicular to the Grey Axis", {1, 1, 1}},
        {"Through the Grey Axis", {1, -1, 0}},
        {"Equal Luma", {0.2126, 0.7152, 0.0722}},
        {"Perpendicular to the Green Axis", {0, 1, 0}},
        {"Perpendicular to the Blue Axis", {0, 0, 1}},
        {"Perpendicular to the Red Axis", {1, 0, 0}},
    };
    ASSERT_EQ(planes->actions().size(), static_cast<qsizetype>(std::size(cases)));
    ControlPanel->EditCoor->Text = "90";
    for (const Case& c : cases) {
        QAction* chosen = nullptr;
        for (QAction* action : planes->actions())
            if (action->text() == c.caption) chosen = action;
        ASSERT_NE(chosen, nullptr) << c.caption;
        chosen->trigger();
        ASSERT_TRUE(ControlPanel->DrawnCut()) << c.caption;
        EXPECT_TRUE(HasNormal(*ControlPanel->DrawnCut(), c.normal)) << c.caption;
        EXPECT_EQ(ControlPanel->DrawnCut()->Position, 90) << c.caption;
        EXPECT_EQ(Draw2D->Image1->AccessibleDescription(), CutDescription(*ControlPanel->DrawnCut())) << c.caption;
        // The check marks are set as the submenu opens.
        emit planes->aboutToShow();
        for (QAction* action : planes->actions())
            EXPECT_EQ(action->isChecked(), action == chosen) << c.caption << ": " << action->text().toStdString();
    }
    EXPECT_TRUE(ControlPanel->RedButton->Checked()) << "an axis preset checks its axis button";
}

// Moves of the pointer that come faster than renders render the last plane asked for, once.
TEST_F(TiltedPicture, ADragOfTheHandleQueuesNoRendersBehindThePointer) {
    ControlPanel->ShowPlane(AxisPlane(TAxis::Red, 100));
    ControlPanel->OpenCubeView(nullptr);
    ASSERT_NE(CubeView, nullptr);
    const TPointF knob = *CubeView->HandleKnob();
    const int x = int(std::lround(knob.X)), y = int(std::lround(knob.Y));
    // Drags from the knob to 40 pixels up and left of it, through `steps` moves, and the
    // renders they bring.
    const auto drag = [&](int steps) {
        ControlPanel->ShowPlane(AxisPlane(TAxis::Red, 100));
        RenderCounter renders;
        CubeView->PaintBox1MouseDown(CubeView->PaintBox1, mbLeft, x, y);
        for (int step = 1; step <= steps; ++step)
            CubeView->PaintBox1MouseMove(CubeView->PaintBox1, x - 40 * step / steps, y - 40 * step / steps);
        CubeView->PaintBox1MouseUp(CubeView->PaintBox1, mbLeft, 0, 0);
        EXPECT_EQ(renders.Count(), 0) << "a render ran while the moves were still coming";
        const QDeadlineTimer deadline(30000);
        while (renders.Count() == 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Events that come after it bring no more.
        QCoreApplication::processEvents();
        return renders.cuts;
    };
    const std::vector<TPlane> direct = drag(1), stepped = drag(40);
    ASSERT_EQ(direct.size(), 1u);
    ASSERT_EQ(stepped.size(), 1u) << "the moves queued renders";
    // The last move's plane is the one drawn, tilted, at the same position, in the view too.
    EXPECT_EQ(stepped[0], direct[0]);
    EXPECT_FALSE(AxisOf(stepped[0]));
    EXPECT_EQ(stepped[0].Position, 100);
    EXPECT_EQ(ControlPanel->DrawnCut(), stepped[0]);
    EXPECT_EQ(CubeView->Cut(), stepped[0]);
    // The knob went where the pointer went: up and to the left.
    const TPointF moved = *CubeView->HandleKnob();
    EXPECT_LT(moved.X, knob.X - 10);
    EXPECT_LT(moved.Y, knob.Y - 10);
}

TEST_F(TiltedPicture, SavedPicturesAreTransparentOffTheCubeWhereTheFormatAllows) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ControlPanel->ShowPlane(Along(1, 1, 1, 128));
    const TColor background = ColorToRGB(Draw2D->Color);
    // A pixel off the cut and one on it, from the raster.
    int outX = -1, outY = -1, inX = 128, inY = 128;
    for (int y = 0; y < 256 && outX < 0; ++y)
        for (int x = 0; x < 256 && outX < 0; ++x)
            if (Raster().IsTransparent(x, y)) outX = x, outY = y;
    ASSERT_GE(outX, 0) << "the hexagon fills the picture";
    ASSERT_FALSE(Raster().IsTransparent(inX, inY));
    const Pixel on = At(inX, inY);
    struct Case {
        const char* name;
        bool alpha;  // else the window's colour off the cube
    };
    for (const Case& c : {Case{"cut.png", true}, Case{"cut.bmp", false}, Case{"cut.ppm", false}}) {
        const QString path = QDir(folder.path()).filePath(c.name);
        Draw2D->Image1->Picture->SaveToFile(path.toStdString());
        const QImage saved(path);
        ASSERT_FALSE(saved.isNull()) << c.name;
        EXPECT_EQ(saved.hasAlphaChannel(), c.alpha) << c.name;
        const QRgb off = saved.pixel(outX, outY), inside = saved.pixel(inX, inY);
        if (c.alpha) {
            EXPECT_EQ(qAlpha(off), 0) << c.name;
        } else {
            EXPECT_EQ(qRgb(qRed(off), qGreen(off), qBlue(off)),
                      qRgb(RedOf(background), GreenOf(background), BlueOf(background))) << c.name;
        }
        EXPECT_EQ(inside, qRgba(on.r, on.g, on.b, 255)) << c.name;
    }
}

}  // namespace
