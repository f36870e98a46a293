#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "forms/PixelConversion.h"

namespace {

// Each way converts every pixel of rows of any width, from rows padded or not, and writes
// nothing beyond the row's width. The source holds no byte beyond the last row's last pixel,
// so that a read past it shows under AddressSanitizer.
TEST(PixelConversion, EveryWayGivesOpaqueRgbWordsForEveryWidth) {
    for (const TPixelConversion way : {TPixelConversion::Scalar, TPixelConversion::Ssse3, TPixelConversion::Avx2}) {
        if (!CanConvertWith(way)) continue;
        // Each side of where a way's steps of 4, 8, 16 or 32 pixels end.
        for (const int width : {1, 2, 4, 5, 6, 7, 9, 10, 11, 17, 18, 19, 21, 33, 34, 35, 41, 42, 65, 66, 255, 256}) {
            for (const int padding : {0, 3}) {
                constexpr int height = 3;
                const int fromStride = 3 * width + padding;
                std::vector<std::uint8_t> from(static_cast<std::size_t>(fromStride) * (height - 1) +
                                               3 * width);
                for (std::size_t i = 0; i < from.size(); ++i)
                    from[i] = static_cast<std::uint8_t>(i * 97 + i / 251);
                const int toStride = width + 1;  // a word after each row, left alone
                constexpr std::uint32_t untouched = 0x12345678;
                std::vector<std::uint32_t> to(static_cast<std::size_t>(toStride) * height, untouched);

                ConvertBgr24ToRgb32With(way, from.data(), fromStride, to.data(), toStride, width,
                                        height);
                for (int y = 0; y < height; ++y) {
                    for (int x = 0; x < width; ++x) {
                        const std::uint8_t* p = &from[static_cast<std::size_t>(y) * fromStride + 3 * x];
                        const std::uint32_t expected =
                            0xFF000000u | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
                        ASSERT_EQ(to[static_cast<std::size_t>(y) * toStride + x], expected)
                            << "way " << int(way) << ", width " << width << ", padding "
                            << padding << ", pixel (" << x << ", " << y << ")";
                    }
                    ASSERT_EQ(to[static_cast<std::size_t>(y) * toStride + width], untouched)
                        << "way " << int(way) << ", width " << width << ", row " << y;
                }
            }
        }
    }
}

TEST(PixelConversion, TheProgramsWayAgreesWithTheScalarOne) {
    constexpr int width = 23, height = 2, stride = 72;  // rows of 69 bytes, padded
    std::vector<std::uint8_t> from(stride * height);
    for (std::size_t i = 0; i < from.size(); ++i) from[i] = static_cast<std::uint8_t>(255 - i);
    std::vector<std::uint32_t> fastest(width * height), scalar(width * height);
    ConvertBgr24ToRgb32(from.data(), stride, fastest.data(), width, width, height);
    ConvertBgr24ToRgb32With(TPixelConversion::Scalar, from.data(), stride, scalar.data(), width,
                            width, height);
    EXPECT_EQ(fastest, scalar);
}

}  // namespace
