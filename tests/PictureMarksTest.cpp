// The open picture's colours marked on the cut: which colours are found near a plane and where
// they go, the marks read back from the raster for an axis and a tilted plane, the toggle, the
// true colours kept under the marks, and the hint's count.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "Control_Panel.h"
#include "CutMarks.h"
#include "Graph2d.h"
#include "PictureColours.h"
#include "PictureWindow.h"

namespace {

// A table from (colour 0xAARRGGBB, pixels) pairs.
TPictureColours Table(const std::vector<std::pair<std::uint32_t, int>>& Pixels) {
    TColourCounter counter;
    for (const auto& [argb, count] : Pixels) {
        const std::vector<std::uint32_t> run(static_cast<std::size_t>(count), argb);
        counter.Add(run.data(), run.size());
    }
    return counter.Finish();
}

TEST(CutMarks, TheIndexFindsTheColoursNearEachAxisCutAsAScanDoes) {
    // Colours spread over the cube, some at its faces, so that the bands meet the ends.
    std::vector<std::pair<std::uint32_t, int>> pixels;
    std::uint32_t seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1664525 + 1013904223;
        pixels.push_back({0xFF000000 | seed >> 8, 1});
    }
    pixels.push_back({0xFF00FFFF, 1}), pixels.push_back({0xFFFF0000, 1});
    // Counts past what the table holds for a mark are read back whole.
    pixels.push_back({0xFF6464FF, 70000}), pixels.push_back({0xFFFE0101, 65535});
    const TPictureColours table = Table(pixels);
    const auto rgbs = [](std::vector<TColourCount> colours) {
        std::sort(colours.begin(), colours.end(), [](auto a, auto b) { return a.Rgb < b.Rgb; });
        return colours;
    };
    for (TAxis axis : {TAxis::Red, TAxis::Green, TAxis::Blue})
        for (int c : {0, 1, 2, 100, 253, 255, 254}) {
            const TPlane plane = AxisPlane(axis, static_cast<std::uint8_t>(c));
            std::vector<TColourCount> found;
            table.VisitColoursNear(plane, [&](const TColourCount& colour) { found.push_back(colour); });
            EXPECT_EQ(rgbs(found), rgbs(table.ColoursNear(plane))) << AxisName(axis) << ' ' << c;
            EXPECT_FALSE(found.empty());
        }
}

TEST(CutMarks, ColoursOnAndNearThePlaneAreMarkedAtTheirPlacesThoseOffItAndTransparentOnesNot) {
    // On the red cut at 100: red 100 and 102 (distance 2) near, 103 and 97 (3) off, and a
    // transparent pixel of a colour on the plane, which is no colour of the picture.
    const TPictureColours table = Table({{0xFF640A14, 1}, {0xFF661E28, 5}, {0xFF673240, 1}, {0xFF613C50, 1},
                                         {0x00646464, 9}, {0xFF620A14, 2}});
    TCutMarks marks;
    marks.Find(table, AxisPlane(TAxis::Red, 100));
    std::vector<std::vector<int>> places;
    for (const TMarkedPlace& p : marks.Places()) places.push_back({p.X, p.Y, int(p.Pixels)});
    std::sort(places.begin(), places.end());
    // Green across, blue down; red 100 and 98 at one place share it.
    EXPECT_EQ(places, (std::vector<std::vector<int>>{{0x0A, 0x14, 3}, {0x1E, 0x28, 5}}));

    // The green cut: red across, blue down.
    marks.Find(table, AxisPlane(TAxis::Green, 0x1E));
    ASSERT_EQ(marks.Places().size(), 1u);
    EXPECT_EQ(marks.Places()[0].X, 0x66);
    EXPECT_EQ(marks.Places()[0].Y, 0x28);
    // A plane no colour lies near: nothing marked, and the places of the last cut forgotten.
    marks.Find(table, AxisPlane(TAxis::Blue, 200));
    EXPECT_TRUE(marks.Places().empty());
}

TEST(CutMarks, TheStrengthGrowsWithThePixelsAndAMarkStandsOutOfAnyColour) {
    EXPECT_EQ(MarkStrength(0), 0);
    EXPECT_LT(MarkStrength(1), MarkStrength(10));
    EXPECT_LT(MarkStrength(10), MarkStrength(1000));
    EXPECT_EQ(MarkStrength(8192), 256);
    EXPECT_EQ(MarkStrength(0xFFFFFFFFu), 256);
    struct Case {
        std::uint8_t r, g, b;
        bool darker;
    };
    for (const Case& c : {Case{255, 255, 255, true}, Case{0, 0, 0, false}, Case{255, 255, 0, true},
                          Case{0, 0, 255, false}, Case{128, 128, 128, true}, Case{100, 100, 100, false}}) {
        std::uint8_t r = c.r, g = c.g, b = c.b;
        MarkPixel(r, g, b, MarkStrength(1));
        const int before = c.r + c.g + c.b, after = r + g + b;
        EXPECT_TRUE(c.darker ? after < before - 60 : after > before + 60)
            << int(c.r) << ',' << int(c.g) << ',' << int(c.b) << " -> " << int(r) << ',' << int(g) << ',' << int(b);
    }
}

TEST(CutMarks, ARowIsMarkedPixelByPixelAsMarkPixelMarksOne) {
    // Counts at each doubling's ends and past the full mark, none, and the top; colours from
    // black to white, light and dark, over rows of whole vectors and with a tail.
    const std::uint32_t counts[] = {0, 1, 2, 3, 4, 7, 8, 255, 256, 4095, 4096, 8191, 8192, 8193, 65535, 65536,
                                    1u << 31, 0xFFFFFFFFu};
    std::uint32_t seed = 777;
    const auto next = [&seed] { return seed = seed * 1664525 + 1013904223; };
    for (const int width : {256, 19, 5}) {
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width));
        std::vector<std::uint8_t> row(3 * pixels.size()), expected;
        for (int round = 0; round < 200; ++round) {
            for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = counts[(next() >> 12) % std::size(counts)];
            for (std::uint8_t& byte : row) byte = static_cast<std::uint8_t>(next() >> 24);
            if (round == 0) std::fill(row.begin(), row.end(), 255);
            if (round == 1) std::fill(row.begin(), row.end(), 0);
            expected = row;
            for (std::size_t x = 0; x < pixels.size(); ++x)
                MarkPixel(expected[3 * x + 2], expected[3 * x + 1], expected[3 * x], MarkStrength(pixels[x]));
            MarkRow(pixels.data(), row.data(), width);
            ASSERT_EQ(row, expected) << "width " << width << ", round " << round;
        }
    }
}

TEST(CutMarks, PixelsAroundCountTheColourAndThoseWithin2OfIt) {
    const TPictureColours table = Table({{0xFF808080, 1},
                                         {0xFF828080, 10},     // 2 along red: counted
                                         {0xFF818181, 100},    // sqrt 3: counted
                                         {0xFF828180, 1000},   // sqrt 5: not
                                         {0xFF838080, 10000},  // 3: not
                                         {0xFF000000, 7}, {0xFF000002, 3}});
    EXPECT_EQ(table.PixelsAround(0x808080), 111u);
    EXPECT_EQ(table.PixelsAround(0x7F7F7F), 1u);
    EXPECT_EQ(table.PixelsAround(0x000000), 10u) << "at the cube's corner";
    EXPECT_EQ(table.PixelsAround(0xFFFFFF), 0u);
}

TEST(CutMarks, TheHintsCountTextPartsThousandsWithCommas) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "- 0 pixels of photo.jpg"},         {1, "- 1 pixel of photo.jpg"},
        {999, "- 999 pixels of photo.jpg"},     {1000, "- 1,000 pixels of photo.jpg"},
        {1234, "- 1,234 pixels of photo.jpg"},  {1234567, "- 1,234,567 pixels of photo.jpg"},
        {100000, "- 100,000 pixels of photo.jpg"},
    };
    for (const auto& [pixels, text] : cases) EXPECT_EQ(PixelsOfPictureText(pixels, "photo.jpg"), text);
}

class MarksOnTheCut : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        Application->CreateForm(ControlPanel);
    }
    void TearDown() override { Application->DestroyForms(); }

    // Opens the picture as a drop does and waits until it is open.
    bool Open(const QImage& image) {
        const QString file = dir_.filePath("marks.png");
        if (!image.save(file)) return false;
        ControlPanel->DropFiles(Draw2D, {file.toStdString()});
        const QDeadlineTimer deadline(60000);
        const auto open = [] { return PictureWindow && !PictureWindow->Opening() && !PictureWindow->FileName().empty(); };
        while (!open() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return open();
    }
    static void Render(const char* coordinate) {
        ControlPanel->RedButton->Checked = true;
        ControlPanel->EditCoor->Text = coordinate;
        ControlPanel->Button1->Click();
    }
    static colour::Srgb8 Shown(int x, int y) {
        const TRasterByte* p = std::as_const(*Draw2D->Image1->Picture->Bitmap).ScanLine(y) + 3 * x;
        return {p[2], p[1], p[0]};
    }
    // The pixels of the raster that differ from the true colours kept for them.
    static std::vector<std::pair<int, int>> Marked() {
        std::vector<std::pair<int, int>> marked;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                if (Shown(x, y) != Draw2D->TrueColour(x, y)) marked.push_back({x, y});
        return marked;
    }
    static QAction* Toggle() {
        for (QAction* action : Draw2D->Image1->Widget()->findChild<QMenu*>()->actions())
            if (action->text() == "Show Picture's Colours") return action;
        return nullptr;
    }

    QTemporaryDir dir_;
};

// Red 100 once, red 102 a thousand times, red 103 once, and transparent pixels.
QImage Reds() {
    QImage image(1002, 2, QImage::Format_ARGB32);
    image.fill(0xFF661E28);
    image.setPixel(0, 0, 0xFF640A14), image.setPixel(1, 0, 0xFF673240);
    for (int x = 0; x < 1002; ++x) image.setPixel(x, 1, 0x00000000);
    return image;
}

TEST_F(MarksOnTheCut, AnAxisCutMarksThePicturesColoursNearItKeepingTheTrueColoursAndTheToggleTakesThemAway) {
    ASSERT_TRUE(Open(Reds()));
    Render("100");
    // The true colours are the plain cut's: what the hint and Copy Colour tell.
    for (int y = 0; y < 256; y += 15)
        for (int x = 0; x < 256; x += 15) ASSERT_EQ(Draw2D->TrueColour(x, y), (colour::Srgb8{100, std::uint8_t(x), std::uint8_t(y)}));
    EXPECT_EQ(Marked(), (std::vector<std::pair<int, int>>{{0x0A, 0x14}, {0x1E, 0x28}}));
    // Over these dark colours marks go lighter, the one of a thousand pixels more so.
    const auto lift = [](int x, int y) { return Shown(x, y).g - Draw2D->TrueColour(x, y).g; };
    EXPECT_GT(lift(0x0A, 0x14), 40);
    EXPECT_GT(lift(0x1E, 0x28), lift(0x0A, 0x14) + 40);
    EXPECT_EQ(ControlPanel->DrawnMarks().size(), 2u);

    // The hint counts the pixels with the colour or one within 2 of it.
    std::string hint;
    Draw2D->Image1->OnPixelHint(Draw2D->Image1, 0x0A, 0x14, hint);
    EXPECT_TRUE(hint.starts_with("x 10, y 20 \u2014 R 100, G 10, B 20")) << hint;
    EXPECT_TRUE(hint.ends_with("\n- 1 pixel of marks.png")) << hint;
    // Red 102, 2 from red 100, is near it; red 103 is not.
    Draw2D->Image1->OnPixelHint(Draw2D->Image1, 0x1E, 0x28, hint);
    EXPECT_TRUE(hint.ends_with("\n- 1,000 pixels of marks.png")) << hint;
    Draw2D->Image1->OnPixelHint(Draw2D->Image1, 0x32, 0x40, hint);
    EXPECT_TRUE(hint.ends_with("\n- 0 pixels of marks.png")) << hint;
    ControlPanel->EditCoor->Text = "102";
    ControlPanel->Button1->Click();
    Draw2D->Image1->OnPixelHint(Draw2D->Image1, 0x1E, 0x28, hint);
    EXPECT_TRUE(hint.ends_with("\n- 1,000 pixels of marks.png")) << hint;

    // Seen otherwise and back, the marks are drawn again over what is shown, the true colours kept.
    ControlPanel->ViewAs(colour::Vision::Deuteranopia);
    EXPECT_EQ(Draw2D->TrueColour(0x1E, 0x28), (colour::Srgb8{102, 0x1E, 0x28}));
    ControlPanel->ViewAs(colour::Vision::Normal);
    EXPECT_EQ(Marked(), (std::vector<std::pair<int, int>>{{0x0A, 0x14}, {0x1E, 0x28}, {0x32, 0x40}}));
    // Chosen again, the view it is in leaves the picture as it is: nothing is drawn over twice.
    const colour::Srgb8 marked = Shown(0x1E, 0x28);
    ControlPanel->ViewAs(colour::Vision::Normal);
    EXPECT_EQ(Shown(0x1E, 0x28), marked);

    // Off: the plain cut, and the true colours are the raster's own again.
    QAction* toggle = Toggle();
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->shortcut().toString(), "Ctrl+M");
    toggle->trigger();
    EXPECT_FALSE(ControlPanel->ShowingPictureColours());
    EXPECT_TRUE(Marked().empty());
    EXPECT_TRUE(ControlPanel->DrawnMarks().empty());
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(Shown(x, y), (colour::Srgb8{102, std::uint8_t(x), std::uint8_t(y)})) << x << ',' << y;
    toggle->trigger();
    EXPECT_EQ(Marked().size(), 3u);
}

// The marks come with the rows of the cut they lie on: the repaint that first shows row 20 shows
// its mark, and the render needs no repaint more than a plain one.
TEST_F(MarksOnTheCut, EachRepaintOfAnAxisCutShowsTheMarksOfItsRows) {
    ASSERT_TRUE(Open(Reds()));
    Render("200");  // no colour of the picture near it
    ASSERT_TRUE(Marked().empty());
    // Rows 0, then 1 to 16, then 17 to 32 (row 20 among them), ... and the last rows: row 20 is
    // read from the third paint on, once it is the render's to show (before, it may be being made).
    int paints = 0;
    std::vector<colour::Srgb8> atPaint;
    Draw2D->Image1->OnPaintBegin = [&](TObject*) {
        if (++paints >= 3) atPaint.push_back(Shown(0x0A, 0x14));
    };
    Render("100");
    Draw2D->Image1->OnPaintBegin = nullptr;
    const colour::Srgb8 marked = Shown(0x0A, 0x14);
    ASSERT_NE(marked, (colour::Srgb8{100, 0x0A, 0x14}));
    EXPECT_EQ(paints, 17);
    EXPECT_EQ(atPaint, std::vector<colour::Srgb8>(15, marked));
}

// On a tilted cut too, the marks come with the bands: each repaint shows the marks of the rows
// it shows, seen as drawn or otherwise, and the render needs no repaint more than a plain one;
// the true colours kept are the cut's.
TEST_F(MarksOnTheCut, EachRepaintOfATiltedCutShowsTheMarksOfItsRows) {
    const std::uint32_t on[] = {0xFF808080, 0xFFC08040, 0xFF40A0A0, 0xFF2060C0};
    QImage image(4, 1, QImage::Format_ARGB32);
    for (int x = 0; x < 4; ++x) image.setPixel(x, 0, on[x]);
    ASSERT_TRUE(Open(image));
    const TPlane plane = PlaneThrough(*PlaneAlong(1, 1, 1, 0), {128, 128, 128});
    for (const colour::Vision vision : {colour::Vision::Normal, colour::Vision::Deuteranopia}) {
        SCOPED_TRACE(colour::VisionName(vision));
        ControlPanel->ViewAs(vision);
        ControlPanel->ShowPlane(plane);
        const std::vector<std::pair<int, int>> marked = Marked();
        ASSERT_GE(marked.size(), 3u);
        std::vector<colour::Srgb8> final;
        for (const auto& [x, y] : marked) final.push_back(Shown(x, y));
        // Drawn again from another plane: at paint k the rows above 1 + 16 (k - 1) are the render's.
        ControlPanel->ShowPlane(PlaneThrough(*PlaneAlong(1, 1, 1, 0), {20, 20, 20}));
        int paints = 0, wrong = 0;
        Draw2D->Image1->OnPaintBegin = [&](TObject*) {
            const int shownRows = paints == 0 ? 1 : std::min(256, 1 + 16 * paints);
            ++paints;
            for (std::size_t i = 0; i < marked.size(); ++i)
                if (marked[i].second < shownRows) wrong += Shown(marked[i].first, marked[i].second) != final[i];
        };
        ControlPanel->ShowPlane(plane);
        Draw2D->Image1->OnPaintBegin = nullptr;
        EXPECT_EQ(paints, 17);
        EXPECT_EQ(wrong, 0) << "a repaint showed a row without its marks";
        EXPECT_EQ(Marked(), marked);
        for (const auto& [x, y] : marked) {
            const colour::Srgb8 c = Draw2D->TrueColour(x, y);
            EXPECT_NEAR(c.r + c.g + c.b, 384, 3) << "the true colour kept at " << x << ", " << y;
        }
    }
    ControlPanel->ViewAs(colour::Vision::Normal);
}

TEST_F(MarksOnTheCut, ATiltedCutMarksEachColourAtThePixelShowingIt) {
    // Three colours on the plane perpendicular to the grey axis at R+G+B = 384, one off it.
    const std::uint32_t on[] = {0xFF808080, 0xFFC08040, 0xFF40A0A0};
    QImage image(4, 1, QImage::Format_ARGB32);
    for (int x = 0; x < 3; ++x) image.setPixel(x, 0, on[x]);
    image.setPixel(3, 0, 0xFF828282);  // 3.46 along the normal from (128, 128, 128): off the plane
    ASSERT_TRUE(Open(image));
    const TPlane plane = PlaneThrough(*PlaneAlong(1, 1, 1, 0), {128, 128, 128});
    ControlPanel->ShowPlane(plane);
    const std::vector<std::pair<int, int>> marked = Marked();
    ASSERT_EQ(marked.size(), 3u);
    // Each colour is marked on a pixel showing it as nearly as any pixel of the cut does.
    for (const std::uint32_t argb : on) {
        const TCubePoint p = CubePointOf(argb & 0xFFFFFF);
        const auto apart = [&](int x, int y) {
            const colour::Srgb8 c = Draw2D->TrueColour(x, y);
            return (c.r - p.R) * (c.r - p.R) + (c.g - p.G) * (c.g - p.G) + (c.b - p.B) * (c.b - p.B);
        };
        double nearest = 1e9;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                if (!Draw2D->Image1->Picture->Bitmap->IsTransparent(x, y)) nearest = std::min(nearest, apart(x, y));
        EXPECT_TRUE(std::any_of(marked.begin(), marked.end(), [&](auto at) { return apart(at.first, at.second) == nearest; }))
            << std::hex << argb;
    }
}

}  // namespace
