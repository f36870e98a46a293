// The cube view's projection, and the frames it paints on the offscreen platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "ColourCloud.h"
#include "Control_Panel.h"
#include "CubeView.h"
#include "Graph2d.h"
#include "PictureColours.h"
#include "PictureWindow.h"

namespace {

TEST(CubeProjection, TheCutsCornersInTheDefaultViewLandWhereComputedByHand) {
    // Centred at (200, 200), a pixel a unit. By hand: the cube point, less its centre 127.5, as
    // (x right, y up, z to the viewer) = (R, B, -G); turned 35 degrees about y, then tipped 30
    // degrees about x; the screen's y runs down.
    struct Case {
        TAxis axis;
        std::uint8_t c;
        std::array<TPointF, 4> corners;  // of the raster's top left, top right, bottom right, bottom left
    };
    const Case cases[] = {
        {TAxis::Red, 128, {{{273.54, 362.50}, {127.28, 258.05}, {127.28, 37.22}, {273.54, 141.66}}}},
        {TAxis::Green, 0, {{{168.69, 399.20}, {377.57, 326.07}, {377.57, 105.24}, {168.69, 178.37}}}},
        {TAxis::Blue, 255, {{{168.69, 178.37}, {377.57, 105.24}, {231.31, 0.80}, {22.43, 73.93}}}},
    };
    const TCubeProjection view{DefaultOrientation(), 200, 200, 1};
    for (const Case& c : cases) {
        const std::array<TCubePoint, 4> corners = CutCorners(c.axis, c.c);
        for (int i = 0; i < 4; ++i) {
            const TProjected p = Project(view, corners[i]);
            EXPECT_NEAR(p.X, c.corners[i].X, 0.01) << static_cast<int>(c.axis) << " corner " << i;
            EXPECT_NEAR(p.Y, c.corners[i].Y, 0.01) << static_cast<int>(c.axis) << " corner " << i;
        }
    }
}

// A 256 x 256 picture all of one colour.
class OneColourPicture {
public:
    OneColourPicture(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        bitmap.PixelFormat = pf24bit;
        bitmap.Width = 256;
        bitmap.Height = 256;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                TRasterByte* pixel = bitmap.ScanLine(y) + 3 * x;
                pixel[0] = b;
                pixel[1] = g;
                pixel[2] = r;
            }
    }
    TBitmap bitmap;
};

// The pixels of the view's window as last painted, not painted afresh, that have the colour.
int PixelsShownOf(QRgb colour) {
    QWidget* window = CubeView->Widget();
    const QImage shown = window->screen()->grabWindow(window->winId()).toImage();
    int count = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) count += (shown.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return count;
}

// The view on its own, nothing else of the program created: it shows the cut it is told of,
// painted with the picture it is given, at once.
TEST(CubeViewAlone, ShowsTheCutItIsToldOfWithThePictureItIsGiven) {
    Application->CreateForm(CubeView);
    const QDeadlineTimer deadline(30000);
    while (!CubeView->Widget()->windowHandle()->isExposed() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(CubeView->Widget()->windowHandle()->isExposed());
    QCoreApplication::processEvents();
    EXPECT_EQ(CubeView->PaintBox1->AccessibleDescription(), "RGB cube; no cut drawn yet");
    EXPECT_FALSE(CubeView->Cut());

    const OneColourPicture green(10, 200, 30), purple(200, 10, 90);
    struct Case {
        TPlane cut;
        const OneColourPicture& picture;
        QRgb colour, other;
        const char* description;
    };
    const Case cases[] = {
        {AxisPlane(TAxis::Green, 77), green, qRgb(10, 200, 30), qRgb(200, 10, 90),
         "RGB cube with the cut perpendicular to the green axis at 77"},
        {AxisPlane(TAxis::Blue, 3), purple, qRgb(200, 10, 90), qRgb(10, 200, 30),
         "RGB cube with the cut perpendicular to the blue axis at 3"},
        {AxisPlane(TAxis::Red, 255), green, qRgb(10, 200, 30), qRgb(200, 10, 90),
         "RGB cube with the cut perpendicular to the red axis at 255"},
    };
    EXPECT_EQ(PixelsShownOf(qRgb(10, 200, 30)), 0) << "a picture before any cut";
    for (const Case& c : cases) {
        CubeView->ShowCut(c.cut, c.picture.bitmap);
        EXPECT_EQ(CubeView->Cut(), c.cut) << c.description;
        EXPECT_EQ(CubeView->PaintBox1->AccessibleDescription(), c.description);
        // A square of 256 raster pixels a side seen at an angle: some 18,000 pixels or more.
        EXPECT_GT(PixelsShownOf(c.colour), 10000) << c.description << ": the picture is not shown";
        EXPECT_EQ(PixelsShownOf(c.other), 0) << c.description << ": the picture before is still shown";
    }
    Application->DestroyForms();
}

TCubePoint Corner(int bits) { return {(bits & 1) * 255.0, (bits >> 1 & 1) * 255.0, (bits >> 2 & 1) * 255.0}; }

double DistanceToSegment(TPointF p, TProjected a, TProjected b) {
    const double dx = b.X - a.X, dy = b.Y - a.Y, length2 = dx * dx + dy * dy;
    const double t = length2 == 0 ? 0 : std::clamp(((p.X - a.X) * dx + (p.Y - a.Y) * dy) / length2, 0.0, 1.0);
    return std::hypot(p.X - (a.X + t * dx), p.Y - (a.Y + t * dy));
}

// Whether a point of the view lies clear of the edges drawn over everything and of the labels.
bool ClearOfLinesAndLabels(TPointF p) {
    const TCubeProjection view = CubeView->Projection();
    for (int bits = 0; bits < 8; ++bits)
        for (int bit : {1, 2, 4})
            if (!(bits & bit) && DistanceToSegment(p, Project(view, Corner(bits)), Project(view, Corner(bits | bit))) < 6)
                return false;
    for (int bits : {0, 1, 2, 4}) {
        const TProjected corner = Project(view, Corner(bits));
        if (std::hypot(p.X - corner.X, p.Y - corner.Y) < 40) return false;
    }
    return true;
}

// A picture's colour table: each colour 0xRRGGBB with its pixels.
TPictureColours ColoursOf(const std::vector<TColourCount>& counts) {
    TColourCounter counter;
    for (const TColourCount& c : counts) {
        const std::vector<std::uint32_t> pixels(c.Count, 0xFF000000u | c.Rgb);
        counter.Add(pixels.data(), pixels.size());
    }
    return counter.Finish();
}

TEST(ColourCloud, TheColoursOfEachCellOfTheGridAreOnePointAtTheirMeanStandingForTheirPixels) {
    struct Point {
        TCubePoint place;
        std::uint32_t colour;
        std::uint64_t pixels;
        int side;
    };
    struct Case {
        const char* what;
        std::vector<TColourCount> colours;
        std::vector<Point> points;  // in the order of the cells, red slowest
    };
    const Case cases[] = {
        {"no colours", {}, {}},
        {"one colour a cell, at its own place",
         {{0x000000, 1}, {0x10FF08, 63}, {0xFF0000, 64}},
         {{{0, 0, 0}, 0x000000, 1, 1}, {{16, 255, 8}, 0x10FF08, 63, 1}, {{255, 0, 0}, 0xFF0000, 64, 2}}},
        {"a cell's colours at their mean, weighted by their pixels",
         {{0x040404, 3}, {0x0C0C04, 1}, {0x0C0404, 4096 - 4}},
         {{{(4 * 3 + 12 + 12 * 4092) / 4096.0, (4 * 3 + 12 + 4 * 4092) / 4096.0, 4}, 0x0C0404, 4096, 3}}},
        {"the largest squares", {{0x7F7F7F, 262144}}, {{{127, 127, 127}, 0x7F7F7F, 262144, 4}}},
    };
    for (const Case& c : cases) {
        const TColourCloud cloud(ColoursOf(c.colours));
        ASSERT_EQ(cloud.Size(), c.points.size()) << c.what;
        EXPECT_EQ(cloud.Empty(), c.points.empty()) << c.what;
        for (std::size_t i = 0; i < c.points.size(); ++i) {
            const Point& expected = c.points[i];
            EXPECT_NEAR(cloud.Place(i).R, expected.place.R, 1e-3) << c.what << ", point " << i;
            EXPECT_NEAR(cloud.Place(i).G, expected.place.G, 1e-3) << c.what << ", point " << i;
            EXPECT_NEAR(cloud.Place(i).B, expected.place.B, 1e-3) << c.what << ", point " << i;
            EXPECT_EQ(cloud.Colour(i), expected.colour) << c.what << ", point " << i;
            EXPECT_EQ(cloud.Pixels(i), expected.pixels) << c.what << ", point " << i;
            EXPECT_EQ(cloud.Side(i), expected.side) << c.what << ", point " << i;
        }
    }
}

// The frame the view paints now.
QImage CubeFrame() { return CubeView->PaintBox1->Widget()->grab().toImage(); }

int PixelsOf(const QImage& frame, std::uint32_t rgb) {
    int count = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) count += (frame.pixel(x, y) & 0xFFFFFF) == rgb;
    return count;
}

// Whether the colour is within a pixel of where the view puts the point.
bool ShownAt(const QImage& frame, TCubePoint p, std::uint32_t rgb) {
    const TProjected at = Project(CubeView->Projection(), p);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int x = static_cast<int>(std::floor(at.X)) + dx, y = static_cast<int>(std::floor(at.Y)) + dy;
            if (frame.valid(x, y) && (frame.pixel(x, y) & 0xFFFFFF) == rgb) return true;
        }
    return false;
}

void WaitUntilExposed() {
    const QDeadlineTimer deadline(30000);
    while (!CubeView->Widget()->windowHandle()->isExposed() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(CubeView->Widget()->windowHandle()->isExposed());
    QCoreApplication::processEvents();
}

// Colours inside the cube, away from its edges and from the labels in the turns tried, none a grey or a shade of an axis's
// colour that smoothed lines make.
const std::vector<TColourCount> kSomeColours = {
    {0xC83250, 1}, {0x28AA64, 1}, {0x6446C8, 1}, {0xBEC832, 1}, {0x8C6E96, 5000}};
const std::vector<TColourCount> kOtherColours = {{0x5AA0DC, 1}, {0xB46E5A, 70}};

TEST(CubeViewAlone, ShowsAPicturesColoursAsACloudWhereTheyLieInTheCubeTurnedAsTheCubeIs) {
    Application->CreateForm(CubeView);
    WaitUntilExposed();
    EXPECT_TRUE(CubeView->Cloud().Empty());
    for (const TColourCount& c : kSomeColours) EXPECT_EQ(PixelsOf(CubeFrame(), c.Rgb), 0) << "no picture yet";

    struct Turn {
        int dx, dy;
    };
    const Turn turns[] = {{0, 0}, {140, 0}, {0, -110}, {-230, 170}};
    const auto drag = [](const Turn& turn) {
        TPaintBox* box = CubeView->PaintBox1;
        CubeView->PaintBox1DblClick(box);
        CubeView->PaintBox1MouseDown(box, mbLeft, 100, 100);
        CubeView->PaintBox1MouseMove(box, 100 + turn.dx, 100 + turn.dy);
        CubeView->PaintBox1MouseUp(box, mbLeft, 100 + turn.dx, 100 + turn.dy);
    };
    struct Picture {
        const std::vector<TColourCount>& shown;
        const std::vector<TColourCount>& gone;
    };
    // A newer picture's colours replace the older one's.
    int probed = 0;
    for (const Picture& picture : {Picture{kSomeColours, kOtherColours}, Picture{kOtherColours, kSomeColours}}) {
        CubeView->ShowColours(ColoursOf(picture.shown));
        for (const Turn& turn : turns) {
            drag(turn);
            const QImage frame = CubeFrame();
            const std::string what = "turned by " + std::to_string(turn.dx) + ", " + std::to_string(turn.dy);
            for (const TColourCount& c : picture.shown) {
                const int side = c.Count >= 4096 ? 3 : c.Count >= 64 ? 2 : 1;
                const TProjected at = Project(CubeView->Projection(), CubePointOf(c.Rgb));
                if (!ClearOfLinesAndLabels({at.X, at.Y})) continue;
                ++probed;
                EXPECT_TRUE(ShownAt(frame, CubePointOf(c.Rgb), c.Rgb)) << what << ": #" << std::hex << c.Rgb;
                EXPECT_EQ(PixelsOf(frame, c.Rgb), side * side) << what << ": #" << std::hex << c.Rgb;
            }
            for (const TColourCount& c : picture.gone)
                EXPECT_EQ(PixelsOf(frame, c.Rgb), 0) << what << ": #" << std::hex << c.Rgb << " is still shown";
        }
    }
    EXPECT_GE(probed, 20) << "too few colours clear of the lines and labels";
    CubeView->ShowColours(TPictureColours());
    EXPECT_TRUE(CubeView->Cloud().Empty());
    for (const TColourCount& c : kOtherColours) EXPECT_EQ(PixelsOf(CubeFrame(), c.Rgb), 0) << "an empty table";
    Application->DestroyForms();
}

// With a cut in place, the colours on its far side lie under its picture and those on the near
// side over it.
TEST(CubeViewAlone, TheCloudPassesThroughTheCutNearerColoursOverItFartherOnesUnder) {
    Application->CreateForm(CubeView);
    WaitUntilExposed();
    const OneColourPicture picture(10, 200, 30);
    struct Case {
        TPlane cut;
        TCubePoint a, b;  // on either side of the cut, both over its picture on screen
    };
    const Case cases[] = {
        {AxisPlane(TAxis::Red, 128), {152, 60, 200}, {104, 60, 200}},
        {AxisPlane(TAxis::Blue, 100), {190, 70, 124}, {190, 70, 76}},
        {*PlaneAlong(1, 1, 1, 128), {128, 110, 170}, {110, 92, 152}},
    };
    for (const Case& c : cases) {
        CubeView->ShowCut(c.cut, picture.bitmap);
        const TCubeProjection view = CubeView->Projection();
        const TProjected a = Project(view, c.a), b = Project(view, c.b);
        const bool aNearer = (a.Depth > b.Depth);
        const TCubePoint nearer = aNearer ? c.a : c.b, farther = aNearer ? c.b : c.a;
        const auto rgbOf = [](TCubePoint p) {
            return static_cast<std::uint32_t>(p.R) << 16 | static_cast<std::uint32_t>(p.G) << 8 |
                   static_cast<std::uint32_t>(p.B);
        };
        CubeView->ShowColours(ColoursOf({{rgbOf(c.a), 5000}, {rgbOf(c.b), 5000}}));
        const QImage frame = CubeFrame();
        const std::string what = CubeDescription(c.cut);
        // The farther one's place is the cut's colour: it lies over the picture on screen.
        const TProjected under = Project(view, farther);
        EXPECT_EQ(frame.pixel(static_cast<int>(under.X), static_cast<int>(under.Y)) & 0xFFFFFF, 0x0AC81Eu)
            << what << ": the cut is not shown where the farther colour lies";
        EXPECT_TRUE(ShownAt(frame, nearer, rgbOf(nearer))) << what;
        EXPECT_EQ(PixelsOf(frame, rgbOf(nearer)), 9) << what;
        EXPECT_EQ(PixelsOf(frame, rgbOf(farther)), 0) << what << ": a farther colour over the cut";
    }
    Application->DestroyForms();
}

// The program with the cube view open, rendering cuts.
class CubeViewFrame : public testing::Test {
protected:
    void SetUp() override {
        Application->CreateForm(ControlPanel);
        ControlPanel->OpenCubeView(nullptr);
        QApplication::processEvents();
    }
    void TearDown() override { Application->DestroyForms(); }

    static void Render(TRadioButton* axis, int c) {
        axis->Checked = true;
        ControlPanel->EditCoor->Text = std::to_string(c);
        ControlPanel->Button1->Click();
    }

    // A drag over the view with the left button, by (dx, dy).
    static void Drag(int dx, int dy) {
        TPaintBox* box = CubeView->PaintBox1;
        CubeView->PaintBox1MouseDown(box, mbLeft, 100, 100);
        CubeView->PaintBox1MouseMove(box, 100 + dx / 2, 100 + dy / 2);
        CubeView->PaintBox1MouseMove(box, 100 + dx, 100 + dy);
        CubeView->PaintBox1MouseUp(box, mbLeft, 100 + dx, 100 + dy);
    }
};

// The edges' colours: the plain ones and the red, green and blue axes.
const QRgb kEdgeColours[] = {qRgb(0x60, 0x60, 0x60), qRgb(0xD0, 0, 0), qRgb(0, 0x90, 0), qRgb(0, 0, 0xE0)};

TEST_F(CubeViewFrame, TheCutIsPaintedWithItsOwnColoursInEveryOrientationUnderTheNearerEdges) {
    struct Axis {
        TRadioButton* TControlPanel::*button;
        TAxis axis;
        const char* name;
    };
    const Axis axes[] = {{&TControlPanel::RedButton, TAxis::Red, "red"},
                         {&TControlPanel::GreenButton, TAxis::Green, "green"},
                         {&TControlPanel::BlueButton, TAxis::Blue, "blue"}};
    struct Turn {
        int dx, dy;  // dragged by, from the default view
    };
    const Turn turns[] = {{0, 0}, {140, 0}, {0, -110}, {-230, 170}};

    // The twelve edges, as pairs of corners one bit apart.
    std::vector<std::array<TCubePoint, 2>> edges;
    for (int bits = 0; bits < 8; ++bits)
        for (int bit : {1, 2, 4})
            if (!(bits & bit)) edges.push_back({Corner(bits), Corner(bits | bit)});

    for (const Axis& a : axes) {
        for (int c : {37, 200}) {
            Render(ControlPanel->*a.button, c);
            EXPECT_EQ(CubeView->PaintBox1->AccessibleDescription(),
                      "RGB cube with the cut perpendicular to the " + std::string(a.name) +
                          " axis at " + std::to_string(c));
            for (const Turn& turn : turns) {
                CubeView->PaintBox1DblClick(CubeView->PaintBox1);
                Drag(turn.dx, turn.dy);
                const std::string what = std::string(a.name) + " at " + std::to_string(c) +
                                         ", turned by " + std::to_string(turn.dx) + ", " +
                                         std::to_string(turn.dy);
                const QImage frame = CubeView->PaintBox1->Widget()->grab().toImage();
                const TCubeProjection view = CubeView->Projection();
                const auto point = [&](double column, double row) -> TCubePoint {
                    const double u = column * 255 / 256, v = row * 255 / 256;  // the raster on 0..255
                    switch (a.axis) {
                        case TAxis::Red: return {double(c), u, v};
                        case TAxis::Green: return {u, double(c), v};
                        case TAxis::Blue: break;
                    }
                    return {u, v, double(c)};
                };
                // The plane's depth where it lands at a screen point: the affine map inverted.
                const TProjected o = Project(view, point(0, 0)), pu = Project(view, point(256, 0)),
                                 pv = Project(view, point(0, 256));
                const double ux = pu.X - o.X, uy = pu.Y - o.Y, vx = pv.X - o.X, vy = pv.Y - o.Y;
                const double det = ux * vy - uy * vx;
                ASSERT_GT(std::abs(det), 100) << what << ": the cut is seen edge on";
                // How far the raster pixel seen may be from the one at the probe: one screen
                // pixel's worth of raster pixels either way, and one more.
                const int tolerance =
                    1 + static_cast<int>(std::ceil(256 * (std::abs(ux) + std::abs(uy) + std::abs(vx) + std::abs(vy)) / std::abs(det)));
                const auto onPlane = [&](TPointF s, double& column, double& row) {
                    column = ((s.X - o.X) * vy - (s.Y - o.Y) * vx) / det * 256;
                    row = (ux * (s.Y - o.Y) - uy * (s.X - o.X)) / det * 256;
                    return column > 12 && column < 244 && row > 12 && row < 244;
                };
                // Points along the edges where they cross the plane on screen, each nearer or
                // farther than the plane there.
                struct Probe {
                    TPointF at;
                    bool nearer;
                };
                std::vector<Probe> crossings;
                for (const auto& edge : edges)
                    for (int step = 0; step <= 200; ++step) {
                        const double t = step / 200.0;
                        const TCubePoint p{edge[0].R + t * (edge[1].R - edge[0].R),
                                           edge[0].G + t * (edge[1].G - edge[0].G),
                                           edge[0].B + t * (edge[1].B - edge[0].B)};
                        const TProjected s = Project(view, p);
                        double column, row;
                        if (!onPlane({s.X, s.Y}, column, row)) continue;
                        crossings.push_back({{s.X, s.Y}, s.Depth > Project(view, point(column, row)).Depth});
                    }
                const auto nearAnEdge = [&](TPointF p) {
                    for (const auto& edge : edges)
                        if (DistanceToSegment(p, Project(view, edge[0]), Project(view, edge[1])) < 5) return true;
                    return false;
                };
                const auto nearALabel = [&](TPointF p) {
                    for (int bits : {0, 1, 2, 4}) {
                        const TProjected corner = Project(view, Corner(bits));
                        if (std::hypot(p.X - corner.X, p.Y - corner.Y) < 40) return true;
                    }
                    return false;
                };
                // The plane's handle, from its centre to the knob, drawn over the cut.
                const TProjected handleFoot = Project(view, point(128, 128));
                const TPointF knob = *CubeView->HandleKnob();
                const auto nearTheHandle = [&](TPointF p) {
                    return DistanceToSegment(p, handleFoot, {knob.X, knob.Y, 0}) < 9;
                };
                const auto colour = [&](TPointF p) {
                    return frame.pixel(static_cast<int>(std::floor(p.X)), static_cast<int>(std::floor(p.Y)));
                };
                const auto cutColour = [&](double column, double row) {
                    const int x = static_cast<int>(column), y = static_cast<int>(row);
                    switch (a.axis) {
                        case TAxis::Red: return qRgb(c, x, y);
                        case TAxis::Green: return qRgb(x, c, y);
                        case TAxis::Blue: break;
                    }
                    return qRgb(x, y, c);
                };
                const auto close = [](QRgb seen, QRgb expected, int by) {
                    return std::abs(qRed(seen) - qRed(expected)) <= by &&
                           std::abs(qGreen(seen) - qGreen(expected)) <= by &&
                           std::abs(qBlue(seen) - qBlue(expected)) <= by;
                };

                // The plane's own pixels, away from the lines and labels drawn over it: the
                // cut's colour at that place, to within a pixel of the raster.
                int probed = 0;
                for (double row = 24; row < 240; row += 24)
                    for (double column = 24; column < 240; column += 24) {
                        const TProjected s = Project(view, point(column + 0.5, row + 0.5));
                        if (nearAnEdge({s.X, s.Y}) || nearALabel({s.X, s.Y}) || nearTheHandle({s.X, s.Y})) continue;
                        ++probed;
                        const QRgb seen = colour({s.X, s.Y});
                        const int chosen = a.axis == TAxis::Red     ? qRed(seen)
                                           : a.axis == TAxis::Green ? qGreen(seen)
                                                                    : qBlue(seen);
                        EXPECT_EQ(chosen, c) << what << " at raster " << column << ", " << row;
                        EXPECT_TRUE(close(seen, cutColour(column, row), tolerance))
                            << what << " at raster " << column << ", " << row << ": #" << std::hex << seen << ", allowed " << std::dec << tolerance;
                    }
                EXPECT_GE(probed, 20) << what;

                // Where an edge crosses the plane on screen: over it when nearer, under it when
                // farther (unless a nearer one passes there too).
                int nearer = 0, farther = 0;
                for (const Probe& probe : crossings) {
                    if (nearALabel(probe.at) || nearTheHandle(probe.at)) continue;
                    double column, row;
                    onPlane(probe.at, column, row);
                    const QRgb seen = colour(probe.at), plane = cutColour(column, row);
                    if (probe.nearer) {
                        // Only where the edge's colour and the cut's tell apart.
                        bool alike = false;
                        for (QRgb edge : kEdgeColours) alike |= close(edge, plane, 48);
                        if (alike) continue;
                        ++nearer;
                        EXPECT_FALSE(close(seen, plane, 24)) << what << ": a nearer edge is under the cut";
                        continue;
                    }
                    bool covered = false;
                    for (const Probe& other : crossings)
                        covered |= other.nearer && std::hypot(other.at.X - probe.at.X, other.at.Y - probe.at.Y) < 5;
                    if (covered) continue;
                    ++farther;
                    EXPECT_TRUE(close(seen, plane, tolerance)) << what << ": a farther edge is over the cut";
                }
                EXPECT_GT(nearer + farther, 0) << what << ": no edge crosses the cut on screen";
            }
        }
    }
}

// The labels are drawn from images the view keeps: a frame is the same, pixel for pixel, whatever
// frames came before it, as when it is painted with nothing kept.
TEST_F(CubeViewFrame, AFrameIsTheSameWhicheverFramesCameBefore) {
    struct View {
        TRadioButton* TControlPanel::*button;
        int c, dx, dy;
    };
    const View views[] = {{&TControlPanel::RedButton, 37, 0, 0},
                          {&TControlPanel::GreenButton, 200, 140, 0},
                          {&TControlPanel::BlueButton, 128, -230, 170},
                          {&TControlPanel::RedButton, 220, 0, -110}};
    TPaintBox* box = CubeView->PaintBox1;
    const auto show = [&](const View& view) {
        Render(ControlPanel->*view.button, view.c);
        CubeView->PaintBox1DblClick(box);
        Drag(view.dx, view.dy);
        return box->Widget()->grab().toImage();
    };
    std::vector<QImage> fresh;
    for (const View& view : views) {
        // A frame in another font first: nothing made for the view's own font is kept.
        const int height = box->Font->Height;
        box->Font->Height = height - 5;
        show(view);
        box->Font->Height = height;
        fresh.push_back(show(view));
    }
    for (int round = 0; round < 2; ++round)
        for (std::size_t i = std::size(views); i-- > 0;)
            EXPECT_TRUE(show(views[i]) == fresh[i]) << "view " << i << ", round " << round;
}

// Opens a 64 x 80 picture of the colours, as a drop on the drawing window does, and waits until
// it is open.
void OpenPictureOf(const QTemporaryDir& dir, const char* name, const std::vector<TColourCount>& colours) {
    QImage image(64, 80, QImage::Format_RGB32);
    int at = 0;
    for (const TColourCount& c : colours)
        for (std::uint32_t i = 0; i < c.Count; ++i, ++at) image.setPixel(at % 64, at / 64, 0xFF000000u | c.Rgb);
    ASSERT_EQ(at, 64 * 80) << name;
    const QString file = dir.filePath(name);
    ASSERT_TRUE(image.save(file)) << name;
    ControlPanel->DropFiles(Draw2D, {file.toStdString()});
    const QDeadlineTimer deadline(60000);
    while (!(PictureWindow && !PictureWindow->Opening()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(PictureWindow && !PictureWindow->Opening()) << name;
    ASSERT_EQ(PictureWindow->FileName(), file.toStdString());
}

bool ShowsAll(const std::vector<TColourCount>& colours) {
    const QImage frame = CubeFrame();
    bool all = true;
    for (const TColourCount& c : colours) all &= ShownAt(frame, CubePointOf(c.Rgb), c.Rgb);
    return all;
}

bool ShowsNone(const std::vector<TColourCount>& colours) {
    const QImage frame = CubeFrame();
    for (const TColourCount& c : colours)
        if (PixelsOf(frame, c.Rgb) != 0) return false;
    return true;
}

const std::vector<TColourCount> kFirstPicture = {{0xC83250, 64 * 80 - 100}, {0x28AA64, 100}};
const std::vector<TColourCount> kSecondPicture = {{0x6446C8, 64 * 80 - 1}, {0xBEC832, 1}};

// Opened as the user opens it, a picture's colours appear in the open cube view, and those of
// a picture opened later replace them.
TEST_F(CubeViewFrame, APictureOpenedShowsItsColoursInTheCubeViewUntilANewerOne) {
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_TRUE(ShowsNone(kFirstPicture)) << "no picture yet";
    OpenPictureOf(dir, "first.png", kFirstPicture);
    EXPECT_EQ(CubeView->Cloud().Size(), 2u);
    EXPECT_TRUE(ShowsAll(kFirstPicture));
    OpenPictureOf(dir, "second.png", kSecondPicture);
    EXPECT_TRUE(ShowsAll(kSecondPicture));
    EXPECT_TRUE(ShowsNone(kFirstPicture)) << "the older picture's colours are still shown";
}

// A cube view opened after the picture shows its colours from the start.
TEST(CubeViewOpenedLater, ShowsThePictureOpenBefore) {
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Application->CreateForm(ControlPanel);
    OpenPictureOf(dir, "first.png", kFirstPicture);
    ControlPanel->OpenCubeView(nullptr);
    QApplication::processEvents();
    EXPECT_TRUE(ShowsAll(kFirstPicture));
    Application->DestroyForms();
}

}  // namespace
