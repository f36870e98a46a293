// Lines of equal lightness, hue and chroma, found from pictures whose lines can be worked out
// by hand: CIELAB lightness from the published Y of the sRGB primaries, OKLCH hues from the
// published hues of red, lime and magenta.
#include "CutLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <cstdint>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "Colour.h"

namespace {

// A picture in the raster's layout (blue, green, red), each pixel from Colour(x, y).
struct Picture {
    int width, height;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> inside;

    Picture(int w, int h, const std::function<colour::Srgb8(int, int)>& colourAt)
        : width(w), height(h), bytes(static_cast<std::size_t>(3) * w * h) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const colour::Srgb8 c = colourAt(x, y);
                std::uint8_t* p = &bytes[3 * (static_cast<std::size_t>(y) * w + x)];
                p[0] = c.b, p[1] = c.g, p[2] = c.r;
            }
    }
    TLinePicture View() const {
        return {bytes.data(), width, height, 3 * width, inside.empty() ? nullptr : inside.data()};
    }
};

// The cut perpendicular to blue at C: red grows to the right, green downwards.
colour::Srgb8 BlueCut(int x, int y, int c) {
    return {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(c)};
}

// The levels whose lines pass through the pixels the callback picks, as values.
std::multiset<double> LevelsAt(const TLineMap& map, const std::function<bool(int, int)>& picked) {
    std::multiset<double> levels;
    for (int y = 0; y < map.Height; ++y)
        for (int x = 0; x < map.Width; ++x)
            if (map.At(x, y) && picked(x, y)) levels.insert(LevelValue(map.Lines, map.At(x, y) - 1));
    return levels;
}

TEST(CutLines, LightnessLinesLieOnTheFirstPixelsAsLightAsTheirLevel) {
    // Along a ramp from black to a primary (or to white) only the primary's channel grows, so
    // CIE Y (D50) is that primary's Y times its linear light: Lindbloom, "RGB/XYZ Matrices",
    // sRGB at D50: 0.2225045 (red), 0.7168786 (green); white 1. L* = 116 Y^(1/3) - 16 (CIE
    // 15:2004) puts the line of level L at the first value whose Y reaches ((L + 16) / 116)^3.
    // Red's L* is 54.29 and lime's 87.82 (CSS Color 4's examples), so red's ramp crosses 10 to
    // 50 and lime's 10 to 80.
    struct Case {
        const char* ramp;
        double primaryY;
        int highestLevel;
        bool alongRow;  // the ramp runs along row 0 (else down column 0) of the blue cut at 0
    };
    const Case cases[] = {
        {"black to red, row 0", 0.2225045, 50, true},
        {"black to lime, column 0", 0.7168786, 80, false},
        {"black to white", 1.0, 90, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ramp);
        const bool grey = c.primaryY == 1.0;
        const Picture picture(256, 256, [&](int x, int y) {
            return grey ? colour::Srgb8{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x),
                                        static_cast<std::uint8_t>(x)}
                        : BlueCut(x, y, 0);
        });
        const TLineMap map = LinesOf(TLines::Lightness, picture.View());
        std::vector<std::pair<int, double>> expected;  // (place along the ramp, level)
        for (int level = 10; level <= c.highestLevel; level += 10) {
            const double y = std::pow((level + 16) / 116.0, 3);
            const double value = 255 * colour::SrgbFromLinear(y / c.primaryY);
            expected.push_back({static_cast<int>(std::ceil(value)), level});
        }
        std::vector<std::pair<int, double>> found;
        for (int i = 0; i < 256; ++i) {
            const int entry = c.alongRow ? map.At(i, 0) : map.At(0, i);
            if (entry) found.push_back({i, LevelValue(TLines::Lightness, entry - 1)});
        }
        EXPECT_EQ(found, expected);
    }
}

TEST(CutLines, HueLinesGoRoundThroughZeroAndLeaveGreyOut) {
    // OKLCH hues (Ottosson's OKLab, as CSS Color 4 converts): red 29.23, lime 142.50, magenta
    // 328.36 degrees, blue 264.05.
    struct Case {
        const char* picture;
        int width, height;
        std::function<colour::Srgb8(int, int)> colourAt;
        std::multiset<double> levels;
    };
    const Case cases[] = {
        // Every colour of the blue cut at 0 lies between red's hue and lime's; the pixels next to
        // black are too near grey to have one.
        {"blue cut at 0", 256, 256, [](int x, int y) { return BlueCut(x, y, 0); }, {}},
        // From red down to magenta the hue falls through 0 (360) and 330: one line each.
        {"red to magenta", 1, 256,
         [](int, int y) { return colour::Srgb8{255, 0, static_cast<std::uint8_t>(y)}; }, {0, 330}},
        // And back up again.
        {"magenta to red", 1, 256,
         [](int, int y) { return colour::Srgb8{255, 0, static_cast<std::uint8_t>(255 - y)}; }, {0, 330}},
        // From blue to red through magenta: 270, 300, 330, 0.
        {"blue to red", 256, 1,
         [](int x, int) { return colour::Srgb8{static_cast<std::uint8_t>(x), 0, static_cast<std::uint8_t>(255 - x)}; },
         {270, 300, 330, 0}},
        // Greys have no hue, whatever rounding leaves of one.
        {"greys", 256, 1,
         [](int x, int) { return colour::Srgb8{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(x)}; },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        const Picture picture(c.width, c.height, c.colourAt);
        const TLineMap map = LinesOf(TLines::Hue, picture.View());
        if (c.width == 256 && c.height == 256) {
            // In the blue cut at 0 each of 30, 60, 90 and 120 has its line; no other level.
            std::set<double> levels;
            for (double level : LevelsAt(map, [](int, int) { return true; })) levels.insert(level);
            EXPECT_EQ(levels, (std::set<double>{30, 60, 90, 120}));
        } else {
            EXPECT_EQ(LevelsAt(map, [](int, int) { return true; }), c.levels);
        }
    }
}

TEST(CutLines, HueLinesMeetAtTheGreyOfTheCut) {
    // The blue cut at 128 holds grey at (128, 128), and every hue round it: each of the twelve
    // lines reaches from the picture's edge to within a few pixels of the grey, and none passes
    // through the grey itself.
    const Picture picture(256, 256, [](int x, int y) { return BlueCut(x, y, 128); });
    const TLineMap map = LinesOf(TLines::Hue, picture.View());
    EXPECT_EQ(map.At(128, 128), 0);
    for (int level = 0; level < 12; ++level) {
        SCOPED_TRACE(LevelText(TLines::Hue, level));
        double nearest = 1e9, farthest = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                if (map.At(x, y) == level + 1) {
                    const double distance = std::hypot(x - 128, y - 128);
                    nearest = std::min(nearest, distance);
                    farthest = std::max(farthest, distance);
                }
        EXPECT_LT(nearest, 8);
        EXPECT_GT(farthest, 100);
    }
}

TEST(CutLines, ChromaLinesLieWhereTheReferenceConversionReachesTheirLevel) {
    // Along a row of the blue cut at 128 through the grey, chroma grows either way from 0; the
    // lines lie where the colour unit's double-precision OKLCH first reaches each level.
    const Picture picture(256, 256, [](int x, int y) { return BlueCut(x, y, 128); });
    const TLineMap map = LinesOf(TLines::Chroma, picture.View());
    const auto chroma = [](int x) {
        return colour::OklchFromSrgb(colour::Encoded({static_cast<std::uint8_t>(x), 128, 128})).c;
    };
    std::vector<std::pair<int, double>> expected, found;
    for (int x = 0; x < 256; ++x) {
        // Of two neighbours either side of a level, the more chromatic carries the line.
        for (int level = 0; level < LevelCount(TLines::Chroma); ++level) {
            const double value = LevelValue(TLines::Chroma, level);
            const bool reaches = chroma(x) >= value;
            const bool left = x > 0 && chroma(x - 1) < value, right = x < 255 && chroma(x + 1) < value;
            if (reaches && (left || right) && (level + 1 == LevelCount(TLines::Chroma) ||
                                               chroma(x) < LevelValue(TLines::Chroma, level + 1)))
                expected.push_back({x, value});
        }
        if (map.At(x, 128)) found.push_back({x, LevelValue(TLines::Chroma, map.At(x, 128) - 1)});
    }
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(found, expected);
}

TEST(CutLines, PixelsOutsideTheCutTakeNoPartInAnyLine) {
    // A dark red half and a light cyan half differ in lightness, hue and chroma: each kind of
    // line runs along their border, one pixel a row, unless the red half is marked as not part
    // of the cut.
    Picture picture(64, 64, [](int x, int) {
        return x < 32 ? colour::Srgb8{120, 20, 20} : colour::Srgb8{150, 230, 230};
    });
    for (const TLines lines : {TLines::Lightness, TLines::Hue, TLines::Chroma}) {
        SCOPED_TRACE(static_cast<int>(lines));
        picture.inside.clear();
        const TLineMap all = LinesOf(lines, picture.View());
        EXPECT_EQ(LevelsAt(all, [](int, int) { return true; }).size(), 64u);
        EXPECT_EQ(LevelsAt(all, [](int x, int) { return x == 31 || x == 32; }).size(), 64u);
        picture.inside.assign(64 * 64, 1);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 32; ++x) picture.inside[y * 64 + x] = 0;
        EXPECT_TRUE(LevelsAt(LinesOf(lines, picture.View()), [](int, int) { return true; }).empty());
    }
}

TEST(CutLines, NoneDrawsNothing) {
    const Picture picture(16, 16, [](int x, int y) { return BlueCut(16 * x, 16 * y, 0); });
    const TLineMap map = LinesOf(TLines::None, picture.View());
    EXPECT_TRUE(map.Level.empty());
    EXPECT_EQ(LevelCount(TLines::None), 0);
}

TEST(CutLines, LevelsAndTheirLabels) {
    struct Case {
        TLines lines;
        int level;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {TLines::Lightness, 0, 10, "10"},    {TLines::Lightness, 8, 90, "90"},
        {TLines::Hue, 0, 0, "0\u00B0"},      {TLines::Hue, 11, 330, "330\u00B0"},
        {TLines::Chroma, 0, 0.05, "0.05"},   {TLines::Chroma, 6, 0.35, "0.35"},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(LevelValue(c.lines, c.level), c.value) << c.text;
        EXPECT_EQ(LevelText(c.lines, c.level), c.text);
    }
    EXPECT_EQ(LevelCount(TLines::Lightness), 9);
    EXPECT_EQ(LevelCount(TLines::Hue), 12);
    EXPECT_EQ(LevelCount(TLines::Chroma), 7);
}

TEST(CutLines, LinesAreDarkOverColoursLighterThanTheMiddleOfTheLightnessScale) {
    // Grey 118 has L* 49.6 and grey 119 L* 50.0 (Y 0.1812 and 0.1845 against 0.1842 for L* 50).
    struct Case {
        colour::Srgb8 colour;
        bool dark;
    };
    const Case cases[] = {
        {{0, 0, 0}, false},     {{255, 255, 255}, true}, {{118, 118, 118}, false},
        {{119, 119, 119}, true}, {{0, 0, 255}, false},   {{255, 255, 0}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DarkLineOver(c.colour.r, c.colour.g, c.colour.b), c.dark) << colour::CssHex(c.colour);
}

TEST(CutLines, LabelsSitOnTheirLinesInsideThePictureApartFromEachOther) {
    // Vertical lines of levels 1 and 2 at columns 10 and 12, too near for their labels to sit
    // side by side (the second finds room above or below the first), and level 3 along row 0,
    // where no label 8 pixels high fits centred on it.
    TLineMap map{TLines::Lightness, 40, 40, std::vector<std::uint8_t>(40 * 40, 0)};
    for (int y = 0; y < 40; ++y) map.Level[y * 40 + 10] = 1, map.Level[y * 40 + 12] = 2;
    for (int x = 20; x < 40; ++x) map.Level[x] = 3;
    const std::vector<TLineLabel> labels = PlaceLineLabels(map, std::vector<int>(9, 6), 8);
    ASSERT_EQ(labels.size(), 2u);
    for (const TLineLabel& label : labels) {
        SCOPED_TRACE(label.Level);
        EXPECT_GE(label.Left, 0);
        EXPECT_GE(label.Top, 0);
        EXPECT_LE(label.Left + label.Width, 40);
        EXPECT_LE(label.Top + label.Height, 40);
        EXPECT_EQ(map.At(label.Left + label.Width / 2, label.Top + label.Height / 2), label.Level + 1);
    }
    const TLineLabel &a = labels[0], &b = labels[1];
    EXPECT_TRUE(a.Left + a.Width < b.Left || b.Left + b.Width < a.Left || a.Top + a.Height < b.Top ||
                b.Top + b.Height < a.Top)
        << "the two labels overlap";
}

// Where each label goes, worked out the slow way: the line's pixels listed in reading order,
// then tried from the middle one outwards, the next after it first, then the one before, and so
// on, until a box centred there lies inside the picture a pixel clear of every label placed.
std::vector<TLineLabel> LabelsTriedOutwards(const TLineMap& map, const std::vector<int>& width, int height) {
    std::vector<TLineLabel> labels;
    for (int level = 0; level < LevelCount(map.Lines); ++level) {
        std::vector<int> line;
        for (int i = 0; i < map.Width * map.Height; ++i)
            if (map.Level[i] == level + 1) line.push_back(i);
        const int size = static_cast<int>(line.size()), middle = size / 2;
        std::vector<int> order;
        if (size > 0) order.push_back(middle);
        for (int step = 1; step <= middle + 1; ++step) {
            if (middle + step < size) order.push_back(middle + step);
            if (middle - step >= 0) order.push_back(middle - step);
        }
        for (const int n : order) {
            const int x = line[n] % map.Width, y = line[n] / map.Width, w = width[level];
            const TLineLabel box{level, x - w / 2, y - height / 2, w, height};
            const bool inside = box.Left >= 0 && box.Top >= 0 && box.Left + w <= map.Width &&
                                box.Top + height <= map.Height;
            const bool clear = std::all_of(labels.begin(), labels.end(), [&](const TLineLabel& other) {
                return box.Left > other.Left + other.Width || other.Left > box.Left + box.Width ||
                       box.Top > other.Top + other.Height || other.Top > box.Top + box.Height;
            });
            if (inside && clear) {
                labels.push_back(box);
                break;
            }
        }
    }
    return labels;
}

TEST(CutLines, LabelsTakeTheFirstPlaceWithRoomOutFromTheMiddleOfTheirLine) {
    // Cuts of all three axes where lines crowd and where they are few, with labels as wide as
    // the program's and wider, so that many places are tried before one fits.
    for (const TLines lines : {TLines::Lightness, TLines::Hue, TLines::Chroma})
        for (const TAxisColours axis : {TAxisColours{0, 1, 2, 0}, TAxisColours{0, 1, 2, 128}, TAxisColours{1, 0, 2, 40},
                                        TAxisColours{2, 0, 1, 255}, TAxisColours{2, 0, 1, 200}})
            for (const int w : {24, 60}) {
                SCOPED_TRACE(testing::Message() << "lines " << static_cast<int>(lines) << ", axis "
                                                << axis.Constant << " at " << int{axis.Value} << ", width " << w);
                const TLineMap map = LinesOf(lines, {nullptr, 256, 256, 0, nullptr, axis});
                const std::vector<int> width(LevelCount(lines), w);
                const std::vector<TLineLabel> expected = LabelsTriedOutwards(map, width, 13);
                const std::vector<TLineLabel> placed = PlaceLineLabels(map, width, 13);
                ASSERT_EQ(placed.size(), expected.size());
                for (std::size_t i = 0; i < placed.size(); ++i) {
                    EXPECT_EQ(placed[i].Level, expected[i].Level);
                    EXPECT_EQ(placed[i].Left, expected[i].Left);
                    EXPECT_EQ(placed[i].Top, expected[i].Top);
                }
            }
}

// The lines of the axis cut drawn over its rows by four threads at once, each taking every
// fourth row from the bottom up, so that rows wait for bands another thread is making. Each
// row's pixels must come out as the cut's colours with the line pixels black or white as
// DarkLineOver says, and each row's count of every level's pixels must be the map's.
TLineMap LinesOverRows(TLines lines, const TAxisColours& axis, TLineCode code) {
    const Picture cut(256, 256, [&](int x, int y) {
        std::uint8_t c[3];
        c[axis.Constant] = axis.Value;
        c[axis.Across] = static_cast<std::uint8_t>(x);
        c[axis.Down] = static_cast<std::uint8_t>(y);
        return colour::Srgb8{c[0], c[1], c[2]};
    });
    std::vector<std::uint8_t> drawn = cut.bytes;
    // One for every cut, as the panel keeps one: each begun in the memory of the one before.
    static TLinesOverRows over;
    over.Begin(lines, axis, code);
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                for (int y = 255 - t; y >= 0; y -= 4) over.DrawRow(y, drawn.data() + 3 * 256 * y);
            });
    }
    EXPECT_TRUE(over.Complete());
    // The first bands' counts added up as they are shown, the rest when the sums are asked for.
    over.RowsShown(1);
    over.RowsShown(17);
    const std::vector<std::uint16_t> counts = over.RowCounts();
    TLineMap map = over.TakeMap();
    const int levels = LevelCount(lines);
    std::vector<std::uint16_t> counted(256 * levels, 0);
    int wrong = 0;
    for (int i = 0; i < 256 * 256; ++i) {
        const std::uint8_t* was = &cut.bytes[3 * i];
        std::uint8_t expected[3] = {was[0], was[1], was[2]};
        if (map.Level[i]) {
            ++counted[i / 256 * levels + map.Level[i] - 1];
            std::fill_n(expected, 3, DarkLineOver(was[2], was[1], was[0]) ? 0 : 255);
        }
        wrong += !std::equal(expected, expected + 3, &drawn[3 * i]);
    }
    EXPECT_EQ(wrong, 0) << "pixels drawn otherwise than the map says";
    EXPECT_EQ(counts, counted);
    std::vector<std::uint32_t> above(257 * levels, 0);
    for (int i = 0; i < 256 * levels; ++i) above[i + levels] = above[i] + counted[i];
    EXPECT_EQ(over.PixelsAbove(), above);
    return map;
}

// The lines of a picture drawn over its rows as the panel draws a tilted cut's: its colours
// given 16 rows at a time, each row's lines drawn once the row below it is given.
TLineMap LinesOverPicture(TLines lines, const TLinePicture& picture, TLineCode code) {
    std::vector<std::uint8_t> drawn(picture.Bits, picture.Bits + 3 * 256 * 256);
    TLinesOverRows over;
    over.BeginPicture(lines, code);
    int lined = 0;
    for (int top = 0; top < 256; top += 16) {
        const int bottom = std::min(top + 16, 256);
        over.PictureRows(picture.Bits, picture.Stride, picture.Inside, top, bottom);
        for (const int end = bottom < 256 ? bottom - 1 : 256; lined < end; ++lined)
            over.DrawRow(lined, drawn.data() + 3 * 256 * lined);
    }
    EXPECT_TRUE(over.Complete());
    return over.TakeMap();
}

}  // namespace

// The bands found in single precision against the exact conversions of the colour unit, over
// every pixel of cuts across each axis and of a tilted cut: they agree except where the exact
// value lies within the stated bound of a level, whether found from the pixels' bytes or from an
// axis cut's description; on baseline x86-64 the bands and lines are the same, bit for bit.
TEST(CutLines, BandsAgreeWithTheExactConversionsExceptWithinTheirBoundOfALevel) {
    constexpr double kLightnessBound = 1e-3, kOkBound = 2e-5;
    struct Cut {
        const char* name;
        std::optional<TAxisColours> axis;  // none: the grey-axis plane at 384 / 3
    };
    std::vector<Cut> cuts;
    for (const std::uint8_t value : {0, 77, 255})
        for (const TAxisColours axis : {TAxisColours{0, 1, 2, value}, TAxisColours{1, 0, 2, value}, TAxisColours{2, 0, 1, value}})
            cuts.push_back({"axis", axis});
    cuts.push_back({"tilted", std::nullopt});
    for (const Cut& cut : cuts) {
        const Picture picture(256, 256, [&](int x, int y) {
            std::uint8_t c[3];
            if (cut.axis) {
                c[cut.axis->Constant] = cut.axis->Value;
                c[cut.axis->Across] = static_cast<std::uint8_t>(x);
                c[cut.axis->Down] = static_cast<std::uint8_t>(y);
            } else {
                c[0] = static_cast<std::uint8_t>(x), c[1] = static_cast<std::uint8_t>(y);
                c[2] = static_cast<std::uint8_t>(std::clamp(384 - x - y, 0, 255));
            }
            return colour::Srgb8{c[0], c[1], c[2]};
        });
        Picture tilted = picture;
        if (!cut.axis) {
            tilted.inside.resize(256 * 256);
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x) tilted.inside[y * 256 + x] = 384 - x - y >= 0 && 384 - x - y <= 255;
        }
        TLinePicture described = tilted.View();
        described.Axis = cut.axis;
        std::vector<colour::Lab> lab, ok;
        for (int i = 0; i < 256 * 256; ++i) {
            const std::uint8_t* p = &picture.bytes[3 * i];
            const colour::Rgb encoded = colour::Encoded({p[2], p[1], p[0]});
            lab.push_back(colour::CielabFromSrgb(encoded));
            ok.push_back(colour::OklabFromSrgb(encoded));
        }
        for (const TLines lines : {TLines::Lightness, TLines::Hue, TLines::Chroma}) {
            SCOPED_TRACE(std::string(cut.name) + " " + std::to_string(cut.axis ? cut.axis->Constant : -1) + " at " +
                         std::to_string(cut.axis ? cut.axis->Value : 0) + ", lines " + std::to_string(static_cast<int>(lines)));
          for (const TLinePicture& view : {described, tilted.View()}) {
            SCOPED_TRACE(view.Axis ? "from the axis" : "from the bytes");
            const std::vector<std::int8_t> fast = BandsOf(lines, view);
            ASSERT_EQ(fast, BandsOf(lines, view, TLineCode::Baseline));
            EXPECT_EQ(LinesOf(lines, view).Level, LinesOf(lines, view, TLineCode::Baseline).Level);
            // Drawn over the rows, in an order that makes each row's bands before those above
            // it, the lines of an axis cut are the same.
            if (view.Axis) {
                for (const TLineCode code : {TLineCode::Fastest, TLineCode::Baseline})
                    EXPECT_EQ(LinesOverRows(lines, *view.Axis, code).Level, LinesOf(lines, view, code).Level);
            } else {
                // So are those of a picture given band by band.
                for (const TLineCode code : {TLineCode::Fastest, TLineCode::Baseline})
                    EXPECT_EQ(LinesOverPicture(lines, view, code).Level, LinesOf(lines, view, code).Level);
            }
            int differing = 0, outside = 0;
            for (int i = 0; i < 256 * 256; ++i) {
                if (!tilted.inside.empty() && !tilted.inside[i]) {
                    outside += fast[i] == -1;
                    continue;
                }
                const double chroma = std::hypot(ok[i].a, ok[i].b);
                int exact = 0;
                bool near = false;
                if (lines == TLines::Lightness) {
                    for (int k = 0; k < LevelCount(lines); ++k) {
                        exact += lab[i].l >= LevelValue(lines, k);
                        near |= std::abs(lab[i].l - LevelValue(lines, k)) < kLightnessBound;
                    }
                } else if (lines == TLines::Chroma) {
                    for (int k = 0; k < LevelCount(lines); ++k) {
                        exact += chroma >= LevelValue(lines, k);
                        near |= std::abs(chroma - LevelValue(lines, k)) < kOkBound;
                    }
                } else {
                    const double hue = colour::PolarFromLab(ok[i]).h;
                    exact = chroma < 0.005 ? -1 : static_cast<int>(hue / 30.0);
                    near = std::abs(chroma - 0.005) < kOkBound;
                    for (int k = 0; k < 6; ++k) {
                        const double t = k * std::numbers::pi / 6;
                        near |= std::abs(ok[i].a * std::sin(t) - ok[i].b * std::cos(t)) < kOkBound;
                    }
                }
                if (fast[i] != exact) {
                    ++differing;
                    EXPECT_TRUE(near) << "pixel " << i % 256 << ", " << i / 256 << ": band " << int{fast[i]}
                                      << ", exactly " << exact;
                }
            }
            EXPECT_EQ(outside, tilted.inside.empty() ? 0 : std::count(tilted.inside.begin(), tilted.inside.end(), 0));
            EXPECT_LT(differing, 256 * 256 / 1000);
          }
        }
    }
}
