// A region made from many rectangles at once is the one their union gives, in the toolkit's own
// form, so that whatever is done with it (subtracted, translated, painted or flushed) comes out
// the same.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <vector>

#include <QRect>
#include <QRegion>

#include "forms/Region.h"

namespace {

QRegion United(const std::vector<QRect>& rects) {
    QRegion region;
    for (const QRect& rect : rects) region += rect;
    return region;
}

void ExpectSameAsUnion(const std::vector<QRect>& rects) {
    const QRegion made = RegionOf(rects), united = United(rects);
    // Equal as the toolkit compares regions, rectangle by rectangle: the same form, not just the
    // same pixels.
    EXPECT_EQ(made, united);
    EXPECT_EQ(made.rectCount(), united.rectCount());
    EXPECT_TRUE((made ^ united).isEmpty());
    EXPECT_EQ(made.boundingRect(), united.boundingRect());
}

struct Case {
    const char* name;
    std::vector<QRect> rects;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class RegionOfTest : public testing::TestWithParam<Case> {};

TEST_P(RegionOfTest, IsTheUnionOfItsRectangles) { ExpectSameAsUnion(GetParam().rects); }

INSTANTIATE_TEST_SUITE_P(
    Shapes, RegionOfTest,
    testing::Values(Case{"None", {}}, Case{"OnlyEmptyOnes", {QRect(), QRect(5, 5, 0, 3)}},
                    Case{"One", {{3, 4, 20, 10}}},
                    // Labels over a cut: boxes of one height, clear of each other.
                    Case{"ApartAtDifferentHeights", {{10, 20, 25, 13}, {100, 26, 25, 13}, {40, 200, 30, 13}}},
                    Case{"SideBySideTouching", {{0, 0, 10, 10}, {10, 0, 10, 10}}},
                    Case{"OneAboveTheOtherTouching", {{0, 0, 10, 10}, {0, 10, 10, 5}}},
                    Case{"AboveTouchingButNarrower", {{0, 0, 10, 10}, {2, 10, 5, 5}}},
                    Case{"Overlapping", {{0, 0, 10, 10}, {5, 5, 10, 10}}},
                    Case{"OneInsideAnother", {{0, 0, 30, 30}, {5, 5, 5, 5}}},
                    Case{"TheSameTwice", {{7, 7, 4, 4}, {7, 7, 4, 4}}},
                    Case{"ACrossOfTwo", {{10, 0, 5, 30}, {0, 10, 30, 5}}},
                    Case{"EmptyAmongOthers", {{0, 0, 4, 4}, QRect(), {8, 8, 4, 4}}},
                    Case{"NegativeCoordinates", {{-20, -5, 10, 10}, {-15, 0, 30, 3}}}));

// Many rectangles laid at random, some overlapping, touching or apart, against the union.
TEST(RegionOf, IsTheUnionOfRectanglesLaidAtRandom) {
    std::mt19937 random(20261218);
    std::uniform_int_distribution<int> place(0, 60), size(0, 25), count(2, 40);
    for (int trial = 0; trial < 300; ++trial) {
        std::vector<QRect> rects(static_cast<std::size_t>(count(random)));
        for (QRect& rect : rects) rect = QRect(place(random), place(random), size(random), size(random));
        SCOPED_TRACE(trial);
        ExpectSameAsUnion(rects);
        if (HasFailure()) return;
    }
}

}  // namespace
