#pragma once

#include <cstdint>

// Turns rows of 24-bit pixels, bytes blue, green, red, into 32-bit ones, each 0xFFRRGGBB as a
// native 32-bit word: the format the toolkit paints without converting. `width` pixels of each
// of `height` rows; a row's start is `fromStride` bytes after the last one's, and `toStride`
// words for the result.
void ConvertBgr24ToRgb32(const std::uint8_t* from, int fromStride, std::uint32_t* to, int toStride,
                         int width, int height);

// The ways of doing it: one pixel at a time, with SSSE3 byte shuffles 16 pixels at a time, and
// with AVX2 ones 32 at a time. ConvertBgr24ToRgb32 takes the fastest the processor has.
enum class TPixelConversion { Scalar, Ssse3, Avx2 };
bool CanConvertWith(TPixelConversion way);
void ConvertBgr24ToRgb32With(TPixelConversion way, const std::uint8_t* from, int fromStride,
                             std::uint32_t* to, int toStride, int width, int height);
