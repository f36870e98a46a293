#include "forms/PixelConversion.h"

#include <cstddef>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define RGBCUT_X86 1
#endif

namespace {

void ConvertRowScalar(const std::uint8_t* from, std::uint32_t* to, int width) {
    for (int x = 0; x < width; ++x, from += 3)
        to[x] = 0xFF000000u | std::uint32_t{from[2]} << 16 | std::uint32_t{from[1]} << 8 | from[0];
}

#ifdef RGBCUT_X86
// x86 is little-endian: the word 0xFFRRGGBB is the bytes blue, green, red, 0xFF, so each pixel
// is its three bytes moved apart by one shuffle, with 0xFF put into the fourth. Reads 16 bytes
// for the 12 of four pixels: the caller keeps 4 more within the row.
[[gnu::target("ssse3")]] inline void ConvertFourSsse3(const std::uint8_t* from, std::uint32_t* to) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                     _mm_or_si128(_mm_shuffle_epi8(bytes, spread), opaque));
}

[[gnu::target("ssse3")]] void ConvertRowSsse3(const std::uint8_t* from, std::uint32_t* to,
                                              int width) {
    int x = 0;
    for (; x + 18 <= width; x += 16) {
        ConvertFourSsse3(from + 3 * x, to + x);
        ConvertFourSsse3(from + 3 * x + 12, to + x + 4);
        ConvertFourSsse3(from + 3 * x + 24, to + x + 8);
        ConvertFourSsse3(from + 3 * x + 36, to + x + 12);
    }
    for (; x + 6 <= width; x += 4) ConvertFourSsse3(from + 3 * x, to + x);
    ConvertRowScalar(from + 3 * x, to + x, width - x);
}
#endif

}  // namespace

bool CanConvertWith(TPixelConversion way) {
    switch (way) {
        case TPixelConversion::Scalar: return true;
        case TPixelConversion::Ssse3:
#ifdef RGBCUT_X86
            return __builtin_cpu_supports("ssse3");
#else
            return false;
#endif
    }
    return false;
}

void ConvertBgr24ToRgb32With(TPixelConversion way, const std::uint8_t* from, int fromStride,
                             std::uint32_t* to, int toStride, int width, int height) {
    void (*convertRow)(const std::uint8_t*, std::uint32_t*, int) = ConvertRowScalar;
#ifdef RGBCUT_X86
    if (way == TPixelConversion::Ssse3) convertRow = ConvertRowSsse3;
#endif
    for (int y = 0; y < height; ++y)
        convertRow(from + static_cast<std::ptrdiff_t>(y) * fromStride,
                   to + static_cast<std::ptrdiff_t>(y) * toStride, width);
}

void ConvertBgr24ToRgb32(const std::uint8_t* from, int fromStride, std::uint32_t* to, int toStride,
                         int width, int height) {
    static const TPixelConversion fastest =
        CanConvertWith(TPixelConversion::Ssse3) ? TPixelConversion::Ssse3 : TPixelConversion::Scalar;
    ConvertBgr24ToRgb32With(fastest, from, fromStride, to, toStride, width, height);
}
