// The colour unit against published reference values. Each table says where its values come
// from; the tolerances allow for the precision they were published with.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Colour.h"

using namespace colour;

namespace {

// The smaller angle between two hues, in degrees.
double HueDistance(double a, double b) {
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360.0 - d);
}

// sRGB channels written as CSS percentages, as the reference values below give them.
Rgb Percent(double r, double g, double b) { return {r / 100.0, g / 100.0, b / 100.0}; }

std::string Show(Rgb c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

}  // namespace

// The sRGB transfer function, both ways.
//  - 0.04045 and 0.0031308: the two ends of the linear segment, IEC 61966-2-1:1999 5.2.
//  - 128/255 -> 0.2158605: the relative luminance of #808080 as WCAG 2's formula gives it.
//  - 10/255 -> 0.0030353: in the linear segment, 10 / 255 / 12.92.
TEST(TransferFunction, MatchesTheStandardsValues) {
    struct Case {
        double encoded;
        double linear;
    };
    const Case cases[] = {
        {0.0, 0.0}, {0.04045, 0.0031308}, {10 / 255.0, 0.0030353}, {128 / 255.0, 0.2158605},
        {1.0, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(LinearFromSrgb(c.encoded), c.linear, 1e-6) << "encoded " << c.encoded;
        EXPECT_NEAR(SrgbFromLinear(c.linear), c.encoded, 1e-5) << "linear " << c.linear;
    }
    // The lookup table holds the same values at the 8-bit codes.
    const std::array<float, 256>& table = LinearTable();
    EXPECT_EQ(table[0], 0.0f);
    EXPECT_NEAR(table[10], 0.0030353, 1e-7);
    EXPECT_NEAR(table[128], 0.2158605, 1e-7);
    EXPECT_EQ(table[255], 1.0f);
    for (int v = 0; v < 256; ++v)
        EXPECT_NEAR(table[v], LinearFromSrgb(v / 255.0), 1e-7) << "code " << v;
}

// Linear sRGB to XYZ and the Bradford adaptation.
//  - White: the D65 white of CSS Color 4 (x 0.3127, y 0.3290) and after adaptation its D50
//    white (x 0.3457, y 0.3585), in XYZ with Y = 1.
//  - #009900: color(xyz-d50 0.12266 0.22836 0.03093), the web-platform-tests reference of the
//    CSS Color 4 test suite (css-color/predefined-016).
TEST(Xyz, MatchesPublishedWhitesAndSamples) {
    const Xyz d65 = XyzD65FromLinear({1, 1, 1});
    EXPECT_NEAR(d65.x, 0.3127 / 0.3290, 1e-6);
    EXPECT_NEAR(d65.y, 1.0, 1e-9);
    EXPECT_NEAR(d65.z, (1 - 0.3127 - 0.3290) / 0.3290, 1e-6);
    const Xyz d50 = XyzD50FromXyzD65(d65);
    EXPECT_NEAR(d50.x, 0.3457 / 0.3585, 1e-6);
    EXPECT_NEAR(d50.y, 1.0, 1e-6);
    EXPECT_NEAR(d50.z, (1 - 0.3457 - 0.3585) / 0.3585, 1e-6);

    const Xyz green = XyzD50FromXyzD65(XyzD65FromLinear(Linear({0, 153, 0})));
    EXPECT_NEAR(green.x, 0.12266, 5e-5);
    EXPECT_NEAR(green.y, 0.22836, 5e-5);
    EXPECT_NEAR(green.z, 0.03093, 5e-5);
}

// WCAG 2's relative luminance: 0.2126, 0.7152 and 0.0722 for the primaries; #808080 as above.
TEST(RelativeLuminance, MatchesWcag) {
    EXPECT_NEAR(RelativeLuminance({1, 0, 0}), 0.2126, 5e-5);
    EXPECT_NEAR(RelativeLuminance({0, 1, 0}), 0.7152, 5e-5);
    EXPECT_NEAR(RelativeLuminance({0, 0, 1}), 0.0722, 5e-5);
    EXPECT_NEAR(RelativeLuminance(Linear({128, 128, 128})), 0.2158605, 1e-6);
    EXPECT_NEAR(RelativeLuminance({1, 1, 1}), 1.0, 1e-9);
}

// CIELAB and LCH (D50) of sRGB colours: the references of the CSS Color 4 test suite
// (web-platform-tests css-color: lab-001..003, lch-001, lab-004, lab-006, lch-007), each a colour
// and its conversion. lab-001 and lch-001 were computed with the constants CSS Color 4 had
// before (a Bradford matrix to seven decimals and ASTM E308's D50 white 0.96422, 1, 0.82521),
// which move a, b and C by up to 0.01; the tolerance of those rows allows for it.
TEST(Cielab, MatchesTheCssTestSuitesConversions) {
    struct Case {
        const char* name;
        Rgb srgb;
        Lch expected;  // l, c, h for LCH rows; l, a, b for Lab rows
        bool polar;
        double tolerance;
    };
    const Case cases[] = {
        {"green as lab (lab-001)", Encoded({0, 128, 0}), {46.2775, -47.5621, 48.5837}, false, 0.015},
        {"green as lch (lch-001)", Encoded({0, 128, 0}), {46.2775, 67.9892, 134.3912}, true, 0.015},
        {"black (lab-002)", Encoded({0, 0, 0}), {0, 0, 0}, false, 1e-6},
        {"white (lab-003)", Encoded({255, 255, 255}), {100, 0, 0}, false, 1e-3},
        {"lab(50 50 0) (lab-004)", Percent(75.6208, 30.4487, 47.5634), {50, 50, 0}, false, 0.01},
        {"lab(70 0 70) (lab-006)", Percent(76.62, 66.36, 5.58), {70, 0, 70}, false, 0.02},
        {"lch(55% 60 270) (lch-007)", Percent(12.8128, 53.105, 92.7645), {55, 60, 270}, true, 0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.polar) {
            const Lch lch = CielchFromSrgb(c.srgb);
            EXPECT_NEAR(lch.l, c.expected.l, c.tolerance);
            EXPECT_NEAR(lch.c, c.expected.c, c.tolerance);
            EXPECT_LE(HueDistance(lch.h, c.expected.h), c.tolerance);
        } else {
            const Lab lab = CielabFromSrgb(c.srgb);
            EXPECT_NEAR(lab.l, c.expected.l, c.tolerance);
            EXPECT_NEAR(lab.a, c.expected.c, c.tolerance);
            EXPECT_NEAR(lab.b, c.expected.h, c.tolerance);
        }
    }
}

// Ottosson, "A perceptual color space for image processing" (2020), the table of example XYZ
// and Oklab pairs, rounded there to three decimals: half a unit of the third decimal, and a
// little for the difference between the published M1 and the double-precision one of CSS.
TEST(Oklab, MatchesOttossonsTable) {
    struct Case {
        Xyz xyz;
        Lab oklab;
    };
    const Case cases[] = {
        {{0.950, 1.000, 1.089}, {1.000, 0.000, 0.000}},
        {{1.000, 0.000, 0.000}, {0.450, 1.236, -0.019}},
        {{0.000, 1.000, 0.000}, {0.922, -0.671, 0.263}},
        {{0.000, 0.000, 1.000}, {0.153, -1.415, -0.449}},
    };
    for (const Case& c : cases) {
        const Lab lab = OklabFromXyzD65(c.xyz);
        SCOPED_TRACE("XYZ " + std::to_string(c.xyz.x) + " " + std::to_string(c.xyz.y) + " " +
                     std::to_string(c.xyz.z));
        EXPECT_NEAR(lab.l, c.oklab.l, 6e-4);
        EXPECT_NEAR(lab.a, c.oklab.a, 6e-4);
        EXPECT_NEAR(lab.b, c.oklab.b, 6e-4);
    }
}

// OKLab and OKLCH of sRGB colours: the CSS Color 4 test suite (web-platform-tests css-color:
// oklab-001, oklch-011 (C 44.215% of 0.4), oklch-004, oklch-006), to the digits given there.
TEST(Oklab, MatchesTheCssTestSuitesConversions) {
    const Lab green = OklabFromSrgb(Encoded({0, 128, 0}));
    EXPECT_NEAR(green.l, 0.51975, 1e-5);
    EXPECT_NEAR(green.a, -0.1403, 5e-5);
    EXPECT_NEAR(green.b, 0.10768, 1e-5);

    struct Case {
        const char* name;
        Rgb srgb;
        Lch oklch;
    };
    const Case cases[] = {
        {"green (oklch-011)", Encoded({0, 128, 0}), {0.51975, 0.4 * 0.44215, 142.495}},
        {"oklch(50% 0.2 0) (oklch-004)", Percent(70.492, 2.351, 37.073), {0.5, 0.2, 0}},
        {"oklch(80% 0.15 160) (oklch-006)", Percent(32.022, 85.805, 61.147), {0.8, 0.15, 160}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Lch lch = OklchFromSrgb(c.srgb);
        EXPECT_NEAR(lch.l, c.oklch.l, 1e-5);
        EXPECT_NEAR(lch.c, c.oklch.c, 1e-5);
        EXPECT_LE(HueDistance(lch.h, c.oklch.h), 0.005);
    }
}

// HSL and HWB of 8-bit colours: CSS named colours and their well-known HSL forms (red
// hsl(0 100% 50%), green hsl(120 100% 25.1%), cyan hsl(180 100% 50%), rebeccapurple
// hsl(270 50% 40%), orange hsl(38.82 100% 50%)), the 30-degree row of CSS Color 4's table of
// HSL colours (hsl(30 100% 50%) is #ff8000) and grey; HWB per CSS Color 4's definition:
// whiteness the smallest channel, blackness one less the largest (rebeccapurple hwb(270 20% 40%)).
TEST(HslAndHwb, MatchKnownPairs) {
    struct Case {
        Srgb8 colour;
        Hsl hsl;
        Hwb hwb;
    };
    const Case cases[] = {
        {{255, 0, 0}, {0, 100, 50}, {0, 0, 0}},
        {{0, 128, 0}, {120, 100, 25.098}, {120, 0, 49.804}},
        {{0, 255, 255}, {180, 100, 50}, {180, 0, 0}},
        {{102, 51, 153}, {270, 50, 40}, {270, 20, 40}},
        {{255, 165, 0}, {38.824, 100, 50}, {38.824, 0, 0}},
        {{255, 128, 0}, {30.118, 100, 50}, {30.118, 0, 0}},
        {{128, 128, 128}, {0, 0, 50.196}, {0, 50.196, 49.804}},
        {{255, 0, 128}, {329.882, 100, 50}, {329.882, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CssHex(c.colour));
        const Hsl hsl = HslFromSrgb(Encoded(c.colour));
        EXPECT_LE(HueDistance(hsl.h, c.hsl.h), 1e-3);
        EXPECT_NEAR(hsl.s, c.hsl.s, 1e-3);
        EXPECT_NEAR(hsl.l, c.hsl.l, 1e-3);
        const Hwb hwb = HwbFromSrgb(Encoded(c.colour));
        EXPECT_LE(HueDistance(hwb.h, c.hwb.h), 1e-3);
        EXPECT_NEAR(hwb.w, c.hwb.w, 1e-3);
        EXPECT_NEAR(hwb.b, c.hwb.b, 1e-3);
    }
}

// Machado, Oliveira and Fernandes 2009, supplementary matrices at severity 1.0: a pure linear
// primary comes out as the matrix's column, clipped to 0-1. Achromatopsia gives the primary's
// luminance as grey (WCAG's 0.2126, 0.7152, 0.0722).
TEST(Simulation, PrimariesGiveThePapersMatrixColumns) {
    struct Case {
        Vision vision;
        Rgb primary;
        Rgb expected;
    };
    const Case cases[] = {
        // Protanopia: columns (0.152286, 0.114503, -0.003882), (1.052583, 0.786281, -0.048116),
        // (-0.204868, 0.099216, 1.051998).
        {Vision::Protanopia, {1, 0, 0}, {0.152286, 0.114503, 0}},
        {Vision::Protanopia, {0, 1, 0}, {1, 0.786281, 0}},
        {Vision::Protanopia, {0, 0, 1}, {0, 0.099216, 1}},
        // Deuteranopia: (0.367322, 0.280085, -0.011820), (0.860646, 0.672501, 0.042940),
        // (-0.227968, 0.047413, 0.968881).
        {Vision::Deuteranopia, {1, 0, 0}, {0.367322, 0.280085, 0}},
        {Vision::Deuteranopia, {0, 1, 0}, {0.860646, 0.672501, 0.042940}},
        {Vision::Deuteranopia, {0, 0, 1}, {0, 0.047413, 0.968881}},
        // Tritanopia: (1.255528, -0.078411, 0.004733), (-0.076749, 0.930809, 0.691367),
        // (-0.178779, 0.147602, 0.303900).
        {Vision::Tritanopia, {1, 0, 0}, {1, 0, 0.004733}},
        {Vision::Tritanopia, {0, 1, 0}, {0, 0.930809, 0.691367}},
        {Vision::Tritanopia, {0, 0, 1}, {0, 0.147602, 0.303900}},
        {Vision::Achromatopsia, {1, 0, 0}, {0.2126, 0.2126, 0.2126}},
        {Vision::Achromatopsia, {0, 1, 0}, {0.7152, 0.7152, 0.7152}},
        {Vision::Achromatopsia, {0, 0, 1}, {0.0722, 0.0722, 0.0722}},
        {Vision::Normal, {0.25, 0.5, 0.75}, {0.25, 0.5, 0.75}},
    };
    for (const Case& c : cases) {
        const Rgb seen = SimulateLinear(c.vision, c.primary);
        SCOPED_TRACE("vision " + std::to_string(static_cast<int>(c.vision)) + ", primary " +
                     Show(c.primary) + ", seen " + Show(seen));
        EXPECT_NEAR(seen.r, c.expected.r, 5e-5);
        EXPECT_NEAR(seen.g, c.expected.g, 5e-5);
        EXPECT_NEAR(seen.b, c.expected.b, 5e-5);
    }
}

// On 8-bit colours the matrices act on linear light: the transfer function is undone before
// and applied after, so the result is the linear simulation encoded, to the nearest code. (Were
// the matrix applied to the encoded values, red under protanopia would come out near 39 instead
// of near 109.) Greys stay as they are, the matrices' rows summing to one.
TEST(Simulation, EightBitColoursAreSimulatedInLinearLight) {
    const Vision visions[] = {Vision::Protanopia, Vision::Deuteranopia, Vision::Tritanopia,
                              Vision::Achromatopsia};
    const Srgb8 colours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {128, 12, 200}, {250, 200, 30}};
    for (Vision vision : visions) {
        for (Srgb8 colour : colours) {
            const Rgb linear = SimulateLinear(vision, Linear(colour));
            const Srgb8 seen = Simulate(vision, colour);
            SCOPED_TRACE("vision " + std::to_string(static_cast<int>(vision)) + ", " + CssHex(colour) +
                         " seen as " + CssHex(seen));
            EXPECT_NEAR(seen.r, SrgbFromLinear(linear.r) * 255, 0.5 + 1e-3);
            EXPECT_NEAR(seen.g, SrgbFromLinear(linear.g) * 255, 0.5 + 1e-3);
            EXPECT_NEAR(seen.b, SrgbFromLinear(linear.b) * 255, 0.5 + 1e-3);
        }
        for (int v = 0; v < 256; ++v) {
            const auto grey = static_cast<std::uint8_t>(v);
            EXPECT_EQ(Simulate(vision, {grey, grey, grey}), (Srgb8{grey, grey, grey})) << v;
        }
    }
    EXPECT_EQ(Simulate(Vision::Normal, {128, 12, 200}), (Srgb8{128, 12, 200}));
}

// The pass over a raster's pixels: every colour of three cuts through the cube (each a red, a
// green and a blue one at once, in a run long enough for the vectorised body and its tail), in
// place and into another buffer, to the nearest code of the linear simulation.
TEST(Simulation, APassOverPixelsGivesEachTheNearestCodeOfTheLinearSimulation) {
    constexpr std::size_t kCount = 256 * 256 + 5;  // a tail beyond any vector's width
    for (int cut : {0, 77, 255}) {
        std::vector<std::uint8_t> pixels(3 * kCount);
        for (std::size_t i = 0; i < kCount; ++i) {
            pixels[3 * i] = static_cast<std::uint8_t>(i);           // blue
            pixels[3 * i + 1] = static_cast<std::uint8_t>(i >> 8);  // green
            pixels[3 * i + 2] = static_cast<std::uint8_t>(cut);     // red
        }
        for (Vision vision : kVisions) {
            std::vector<std::uint8_t> seen(pixels.size()), inPlace = pixels;
            SimulatePixels(vision, pixels.data(), seen.data(), kCount);
            SimulatePixels(vision, inPlace.data(), inPlace.data(), kCount);
            ASSERT_EQ(seen, inPlace) << VisionName(vision);
            int worst = 0;
            for (std::size_t i = 0; i < kCount && worst == 0; ++i) {
                const Srgb8 colour{pixels[3 * i + 2], pixels[3 * i + 1], pixels[3 * i]};
                const Rgb linear = SimulateLinear(vision, Linear(colour));
                const double exact[3] = {SrgbFromLinear(linear.b) * 255, SrgbFromLinear(linear.g) * 255,
                                         SrgbFromLinear(linear.r) * 255};
                for (int c = 0; c < 3; ++c)
                    if (std::abs(seen[3 * i + c] - exact[c]) > 0.5 + 1e-3) {
                        ADD_FAILURE() << VisionName(vision) << ": " << CssHex(colour) << " channel " << c
                                      << " gives " << int{seen[3 * i + c]} << " for " << exact[c];
                        worst = 1;
                    }
            }
            const Srgb8 sample{pixels[3 * 1000 + 2], pixels[3 * 1000 + 1], pixels[3 * 1000]};
            EXPECT_EQ(Simulate(vision, sample), (Srgb8{seen[3 * 1000 + 2], seen[3 * 1000 + 1], seen[3 * 1000]}))
                << VisionName(vision);
        }
    }
}

// The encoding of the simulation's vector pass, against the nearest code of the transfer
// function in double precision: every value the pass can tell apart (it takes a clipped channel
// at steps of 2^-24, each code's beginning among them), and values outside 0-1, clipped.
TEST(Simulation, EveryLinearValueIsEncodedToTheNearestCode) {
#if defined(__SANITIZE_ADDRESS__)
    constexpr std::int64_t kStep = 7;  // the instrumented build is much slower: every seventh
#else
    constexpr std::int64_t kStep = 1;
#endif
    constexpr std::int64_t kSteps = std::int64_t{1} << 24;
    std::vector<float> values;
    values.reserve(kSteps / kStep + 16);
    for (std::int64_t f = 0; f <= kSteps; f += kStep) values.push_back(static_cast<float>(f) / kSteps);
    // The steps just below and at each code's beginning, found from the other direction.
    for (int k = 1; k < 256; ++k) {
        const auto rise = static_cast<std::int64_t>(std::ceil(LinearFromSrgb((k - 0.5) / 255) * kSteps));
        for (std::int64_t f = rise - 1; f <= rise; ++f) values.push_back(static_cast<float>(f) / kSteps);
    }
    std::vector<std::uint8_t> codes(values.size());
    EncodeLinear(values.data(), codes.data(), values.size());
    int failures = 0;
    for (std::size_t i = 0; i < values.size() && failures < 10; ++i) {
        const auto nearest = static_cast<int>(std::floor(255 * SrgbFromLinear(values[i]) + 0.5));
        if (codes[i] != nearest) {
            ADD_FAILURE() << "linear " << values[i] << " (" << values[i] * kSteps << " steps) gives " << int{codes[i]}
                          << ", not " << nearest;
            ++failures;
        }
    }
    const float outside[] = {-1.0F, -1e-9F, -0.0F, 1.0000001F, 1.5F, 1e30F, -1e30F, 2.0F, 0.0F, 1.0F};
    const std::uint8_t expected[] = {0, 0, 0, 255, 255, 255, 0, 255, 0, 255};
    std::uint8_t clipped[std::size(outside)];
    EncodeLinear(outside, clipped, std::size(outside));
    for (std::size_t i = 0; i < std::size(outside); ++i) EXPECT_EQ(clipped[i], expected[i]) << outside[i];
}

// An axis cut drawn row by row as seen, against the same rows' true colours through the pass
// over pixels: byte for byte, for every way of laying the channels out (the three cuts and the
// others), at cuts near the ends and between, every vision, whole rows and short ones.
TEST(Simulation, AxisCutRowsAreThePassOverTheirTrueColours) {
    struct Layout {
        int constant, across;
    };
    const Layout layouts[] = {{0, 1}, {1, 0}, {2, 0}, {0, 2}, {1, 2}, {2, 1}};
    for (const Layout& layout : layouts) {
        const int down = 3 - layout.constant - layout.across;
        for (int c : {0, 1, 37, 128, 200, 254, 255}) {
            for (Vision vision : kVisions) {
                const AxisCutSeen cut(vision, layout.constant, layout.across, static_cast<std::uint8_t>(c));
                for (std::size_t width : {std::size_t{256}, std::size_t{13}}) {
                    std::vector<std::uint8_t> truth(3 * width), expected(3 * width), seen(3 * width + 8, 0xA5);
                    for (int y = 0; y < 256; ++y) {
                        for (std::size_t x = 0; x < width; ++x) {
                            truth[3 * x + 2 - layout.constant] = static_cast<std::uint8_t>(c);
                            truth[3 * x + 2 - layout.across] = static_cast<std::uint8_t>(x);
                            truth[3 * x + 2 - down] = static_cast<std::uint8_t>(y);
                        }
                        SimulatePixels(vision, truth.data(), expected.data(), width);
                        cut.Row(static_cast<std::uint8_t>(y), seen.data(), width);
                        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), seen.begin()))
                            << VisionName(vision) << ", constant " << layout.constant << " at " << c << ", across "
                            << layout.across << ", row " << y << " of " << width << " pixels";
                        ASSERT_EQ(seen[3 * width], 0xA5) << "written past the row";
                    }
                }
            }
        }
    }
}

// Short runs, where the pass works in groups of pixels and ends one pixel at a time: each pixel
// comes out as Simulate gives it alone, in its own place, in place or not, and nothing past
// the run is written.
TEST(Simulation, ShortRunsGiveEachPixelItsOwnColourAndWriteNothingPastTheEnd) {
    constexpr std::uint8_t kUntouched = 0xA5;
    constexpr std::size_t kGuard = 16;
    for (std::size_t count = 0; count <= 35; ++count) {
        std::vector<std::uint8_t> pixels(3 * count);
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(37 * i + 11 * (i % 3));
        for (Vision vision : kVisions) {
            std::vector<std::uint8_t> seen(3 * count + kGuard, kUntouched), inPlace = pixels;
            SimulatePixels(vision, pixels.data(), seen.data(), count);
            SimulatePixels(vision, inPlace.data(), inPlace.data(), count);
            for (std::size_t i = 0; i < count; ++i) {
                const Srgb8 alone = Simulate(vision, {pixels[3 * i + 2], pixels[3 * i + 1], pixels[3 * i]});
                EXPECT_EQ((Srgb8{seen[3 * i + 2], seen[3 * i + 1], seen[3 * i]}), alone)
                    << VisionName(vision) << ", pixel " << i << " of " << count;
                EXPECT_EQ((Srgb8{inPlace[3 * i + 2], inPlace[3 * i + 1], inPlace[3 * i]}), alone)
                    << VisionName(vision) << " in place, pixel " << i << " of " << count;
            }
            for (std::size_t i = 3 * count; i < seen.size(); ++i)
                EXPECT_EQ(seen[i], kUntouched) << VisionName(vision) << ", byte " << i << " of a run of " << count;
        }
    }
}

// Rows of a raster, padded or not, few or a picture's worth: each row as one run of
// SimulatePixels gives it, in place or into another raster, the padding between rows untouched;
// one job after another, so that a job's rows never mix with the one before.
TEST(Simulation, RowsAreEachSimulatedAsOneRunAndTheirPaddingIsLeftAlone) {
    struct Case {
        std::size_t width, rows, padding;
    };
    const Case cases[] = {{5, 3, 1}, {256, 256, 0}, {333, 301, 3}, {1024, 40, 0}};
    constexpr std::uint8_t kPad = 0x5A;
    for (const Case& c : cases) {
        const std::size_t stride = 3 * c.width + c.padding;
        std::vector<std::uint8_t> pixels(stride * c.rows, kPad);
        for (std::size_t y = 0; y < c.rows; ++y)
            for (std::size_t i = 0; i < 3 * c.width; ++i)
                pixels[y * stride + i] = static_cast<std::uint8_t>(7 * i + 31 * y + (i * y >> 3));
        for (int round = 0; round < 3; ++round) {
            for (Vision vision : kVisions) {
                std::vector<std::uint8_t> seen(pixels.size(), kPad), inPlace = pixels, expected = pixels;
                for (std::size_t y = 0; y < c.rows; ++y)
                    SimulatePixels(vision, pixels.data() + y * stride, expected.data() + y * stride, c.width);
                SimulateRows(vision, pixels.data(), stride, seen.data(), stride, c.width, c.rows);
                SimulateRows(vision, inPlace.data(), stride, inPlace.data(), stride, c.width, c.rows);
                ASSERT_EQ(seen, expected) << VisionName(vision) << ", " << c.width << " x " << c.rows;
                ASSERT_EQ(inPlace, expected) << VisionName(vision) << " in place, " << c.width << " x " << c.rows;
            }
        }
    }
}

// A whole axis cut shared among threads: each row as Row gives it alone, in its own place, the
// padding between rows untouched; cut after cut into the same raster, so that no part of one
// cut is left in (or written late over) the next. Shown band by band, as the render shows it,
// the rows up to each band are all there once RowsDone returns for it, whatever parts the
// threads take the rows in (growing down the cut, or of a number of rows each, at least 4).
TEST(Simulation, ACutSharedAmongThreadsIsItsRowsEachAsRowGivesIt) {
    struct Case {
        std::size_t width, rows, padding;
        unsigned threads;
        std::size_t rowsAPart;
    };
    const Case cases[] = {{256, 256, 0, 1, 0}, {256, 256, 0, 2, 0}, {256, 256, 4, 8, 0}, {256, 13, 1, 3, 0},
                          {13, 256, 3, 16, 0}, {256, 1, 0, 4, 0},  {256, 0, 0, 4, 0},  {256, 256, 0, 12, 8},
                          {256, 250, 2, 5, 5}, {256, 256, 0, 12, 1}};
    constexpr std::uint8_t kPad = 0x5A;
    for (const Case& c : cases) {
        const std::size_t stride = 3 * c.width + c.padding;
        std::vector<std::uint8_t> seen(stride * c.rows + 1, kPad), expected(seen.size(), kPad);
        for (Vision vision : {Vision::Protanopia, Vision::Achromatopsia, Vision::Tritanopia, Vision::Normal}) {
            for (int position : {0, 200, 37}) {
                SCOPED_TRACE(testing::Message() << VisionName(vision) << " at " << position << ", " << c.width
                                                << " x " << c.rows << " among " << c.threads << " threads, "
                                                << c.rowsAPart << " rows a part");
                const AxisCutSeen cut(vision, 1, 0, static_cast<std::uint8_t>(position));
                for (std::size_t y = 0; y < c.rows; ++y)
                    cut.Row(static_cast<std::uint8_t>(y), expected.data() + y * stride, c.width);
                cut.StartRows(seen.data(), stride, c.width, c.rows, c.threads, nullptr, c.rowsAPart);
                for (std::size_t bottom = 1; bottom < c.rows; bottom += 16) {
                    cut.RowsDone(bottom);
                    ASSERT_TRUE(std::equal(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(bottom * stride),
                                           expected.begin()))
                        << "rows up to " << bottom;
                }
                cut.FinishRows();
                ASSERT_EQ(seen, expected);
            }
        }
    }
}

namespace {

// A CSS colour function's text taken apart: its name and its three values, each with its unit
// ("%" or none) and the number of decimals written.
struct CssFunction {
    std::string name;
    std::array<double, 3> values{};
    std::array<std::string, 3> units;
    std::array<int, 3> decimals{};
    bool parsed = false;
};

CssFunction TakeApart(std::string_view text) {
    CssFunction f;
    const std::size_t open = text.find('(');
    if (open == std::string_view::npos || text.back() != ')') return f;
    f.name = std::string(text.substr(0, open));
    std::string_view rest = text.substr(open + 1, text.size() - open - 2);
    for (int i = 0; i < 3; ++i) {
        const std::size_t space = rest.find(' ');
        std::string_view token = rest.substr(0, space);
        if (token.empty() || (i < 2) == (space == std::string_view::npos)) return f;
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
        if (token.back() == '%') {
            f.units[i] = "%";
            token.remove_suffix(1);
        }
        const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), f.values[i]);
        if (error != std::errc() || end != token.data() + token.size()) return f;
        const std::size_t point = token.find('.');
        f.decimals[i] = point == std::string_view::npos ? 0 : static_cast<int>(token.size() - point - 1);
    }
    f.parsed = true;
    return f;
}

}  // namespace

// The CSS text of colours with published conversions (the references of the tests above),
// taken apart: the function, the units of its values (L a percentage), the precision (two
// decimals, three for OK a, b and chroma) and the values within the reference's tolerance plus
// half a unit of the last decimal written.
TEST(CssText, WritesTheModernSyntaxWithSensiblePrecision) {
    struct Case {
        std::string text;
        const char* name;
        std::array<const char*, 3> units;
        std::array<int, 3> decimals;
        std::array<double, 3> values;
        std::array<double, 3> tolerance;
    };
    const Srgb8 green{0, 128, 0};
    const Srgb8 purple{102, 51, 153};
    const Case cases[] = {
        {CssLab(green), "lab", {"%", "", ""}, {2, 2, 2}, {46.2775, -47.5621, 48.5837}, {0.01, 0.02, 0.02}},
        {CssLch(green), "lch", {"%", "", ""}, {2, 2, 2}, {46.2775, 67.9892, 134.3912}, {0.01, 0.02, 0.02}},
        {CssOklab(green), "oklab", {"%", "", ""}, {2, 3, 3}, {51.975, -0.1403, 0.10768}, {0.006, 6e-4, 6e-4}},
        {CssOklch(green), "oklch", {"%", "", ""}, {2, 3, 2}, {51.975, 0.17686, 142.495}, {0.006, 6e-4, 0.006}},
        {CssHsl(purple), "hsl", {"", "%", "%"}, {2, 2, 2}, {270, 50, 40}, {0.005, 0.005, 0.005}},
        {CssHwb(purple), "hwb", {"", "%", "%"}, {2, 2, 2}, {270, 20, 40}, {0.005, 0.005, 0.005}},
        {CssHsl(green), "hsl", {"", "%", "%"}, {2, 2, 2}, {120, 100, 25.098}, {0.005, 0.005, 0.006}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const CssFunction f = TakeApart(c.text);
        ASSERT_TRUE(f.parsed);
        EXPECT_EQ(f.name, c.name);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(f.units[i], c.units[i]) << "value " << i;
            EXPECT_LE(f.decimals[i], c.decimals[i]) << "value " << i;
            EXPECT_NEAR(f.values[i], c.values[i], c.tolerance[i]) << "value " << i;
        }
    }
}

// Exactly known text: white (L 100%, a = b = 0), black, greys and pure red. Achromatic colours
// get the hue "none"; no value is written "-0" or with trailing zeros; red keeps its hue 0.
TEST(CssText, WritesAchromaticColoursAndRoundValuesExactly) {
    struct Case {
        Srgb8 colour;
        std::vector<std::string> notations;
    };
    const Case cases[] = {
        {{255, 255, 255},
         {"#ffffff", "rgb(255 255 255)", "hsl(none 0% 100%)", "hwb(none 100% 0%)", "lab(100% 0 0)",
          "lch(100% 0 none)", "oklab(100% 0 0)", "oklch(100% 0 none)"}},
        {{0, 0, 0},
         {"#000000", "rgb(0 0 0)", "hsl(none 0% 0%)", "hwb(none 0% 100%)", "lab(0% 0 0)",
          "lch(0% 0 none)", "oklab(0% 0 0)", "oklch(0% 0 none)"}},
    };
    for (const Case& c : cases) EXPECT_EQ(CssNotations(c.colour), c.notations);

    struct Single {
        std::string written;
        std::string expected;
    };
    const Single singles[] = {
        {CssHex({128, 12, 200}), "#800cc8"},
        {CssRgb({128, 12, 200}), "rgb(128 12 200)"},
        {CssHsl({255, 0, 0}), "hsl(0 100% 50%)"},
        {CssHwb({255, 0, 0}), "hwb(0 0% 0%)"},
        {CssHsl({102, 51, 153}), "hsl(270 50% 40%)"},
        {CssHsl({128, 128, 128}), "hsl(none 0% 50.2%)"},
        {CssHwb({128, 128, 128}), "hwb(none 50.2% 49.8%)"},
    };
    for (const Single& s : singles) EXPECT_EQ(s.written, s.expected);
    // Every grey: no chroma, no hue, no a or b.
    for (int v = 0; v < 256; ++v) {
        const auto grey = static_cast<std::uint8_t>(v);
        const std::string lch = CssLch({grey, grey, grey});
        const std::string oklch = CssOklch({grey, grey, grey});
        const std::string oklab = CssOklab({grey, grey, grey});
        EXPECT_TRUE(lch.ends_with(" 0 none)")) << lch;
        EXPECT_TRUE(oklch.ends_with(" 0 none)")) << oklch;
        EXPECT_TRUE(oklab.ends_with("% 0 0)")) << oklab;
    }
}

// Colours as the command line takes them, and the problems of those it does not.
TEST(ParseColour, TakesHexRgbAndTriples) {
    struct Case {
        const char* text;
        Srgb8 colour;
    };
    const Case cases[] = {
        {"#800cc8", {128, 12, 200}},
        {"#800CC8", {128, 12, 200}},
        {"#fc0", {255, 204, 0}},
        {"  #fc0\n", {255, 204, 0}},
        {"rgb(128, 12, 200)", {128, 12, 200}},
        {"RGB(128,12,200)", {128, 12, 200}},
        {"rgb(128 12 200)", {128, 12, 200}},
        {"rgb( 128  12\t200 )", {128, 12, 200}},
        {"rgb(50%, 0%, 100%)", {128, 0, 255}},
        {"rgb(50% 12 100%)", {128, 12, 255}},
        {"rgb(0.5% 99.9% 33.3%)", {1, 255, 85}},
        {"128,12,200", {128, 12, 200}},
        {"128, 12 , 200", {128, 12, 200}},
        {"0,0,0", {0, 0, 0}},
        {"255,255,255", {255, 255, 255}},
    };
    for (const Case& c : cases) {
        const ParsedColour parsed = ParseColour(c.text);
        ASSERT_TRUE(parsed.colour.has_value()) << c.text << ": " << parsed.problem;
        EXPECT_EQ(*parsed.colour, c.colour) << c.text << " read as " << CssHex(*parsed.colour);
    }
}

TEST(ParseColour, NamesTheProblem) {
    struct Case {
        const char* text;
        const char* problem;
    };
    const Case cases[] = {
        {"", "not a colour (give #RGB, #RRGGBB, rgb(...) or R,G,B)"},
        {"red", "not a colour (give #RGB, #RRGGBB, rgb(...) or R,G,B)"},
        {"hsl(0 100% 50%)", "not a colour (give #RGB, #RRGGBB, rgb(...) or R,G,B)"},
        {"#12", "a hex colour has 3 or 6 digits, not 2"},
        {"#1234567", "a hex colour has 3 or 6 digits, not 7"},
        {"#12345g", "\"g\" is not a hex digit"},
        {"rgb(1,2)", "rgb() takes three values, not 2"},
        {"rgb(1 2 3 4)", "rgb() takes three values, not 4"},
        {"rgb()", "rgb() takes three values, not 0"},
        {"rgb(256 0 0)", "\"256\" is out of range 0-255"},
        {"rgb(-1, 0, 0)", "\"-1\" is out of range 0-255"},
        {"rgb(101% 0% 0%)", "\"101%\" is out of range 0%-100%"},
        {"rgb(%, 0%, 0%)", "\"%\" is not a percentage"},
        {"rgb(1e2% 0% 0%)", "\"1e2%\" is not a percentage"},
        {"rgb(1,2%,3)", "with commas the values are all integers or all percentages"},
        {"rgb(1.5 2 3)", "\"1.5\" is not an integer 0-255 or a percentage"},
        {"rgb(x 0 0)", "\"x\" is not an integer 0-255 or a percentage"},
        {"rgb(1 2 3", "rgb( is not closed with \")\""},
        {"rgb(1 2 3 / 0.5)", "an alpha value is not taken"},
        {"1,2", "R,G,B takes three values, not 2"},
        {"1,,3", "a value is missing"},
        {"1,2,300", "\"300\" is out of range 0-255"},
        {"99999999999999999999,0,0", "\"99999999999999999999\" is out of range 0-255"},
        {"50%,0,0", "R,G,B takes integers 0-255; percentages go in rgb()"},
    };
    for (const Case& c : cases) {
        const ParsedColour parsed = ParseColour(c.text);
        EXPECT_FALSE(parsed.colour.has_value()) << c.text;
        EXPECT_EQ(parsed.problem, c.problem) << c.text;
    }
}
