#include "forms/PixelConversion.h"

#include <cstddef>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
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

// Eight pixels a vector, the same shuffle in each 128-bit lane: the low lane loaded with the
// first four pixels' bytes, the high lane from byte High on. With High = 12 that is the fifth
// pixel's first byte, and 28 bytes are read for the 24 used: the caller keeps 4 more within the
// row. With High = 8 the loads end with the eighth pixel's last byte (for a row's last eight),
// the high lane's shuffle moved along by the four. Stores whole 32-byte vectors, half as many as
// the SSSE3 way, which is what bounds the conversion.
template <int High>
[[gnu::target("avx2")]] inline void ConvertEightAvx2(const std::uint8_t* from, std::uint32_t* to) {
    constexpr char s = 12 - High;
    const __m256i spread =
        _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, s, s + 1, s + 2, -1, s + 3, s + 4,
                         s + 5, -1, s + 6, s + 7, s + 8, -1, s + 9, s + 10, s + 11, -1);
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i bytes =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + High)), 1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_or_si256(_mm256_shuffle_epi8(bytes, spread), opaque));
}

[[gnu::target("avx2")]] void ConvertRowAvx2(const std::uint8_t* from, std::uint32_t* to, int width) {
    if (width < 8) return ConvertRowScalar(from, to, width);
    int x = 0;
    for (; x + 34 <= width; x += 32) {
        ConvertEightAvx2<12>(from + 3 * x, to + x);
        ConvertEightAvx2<12>(from + 3 * x + 24, to + x + 8);
        ConvertEightAvx2<12>(from + 3 * x + 48, to + x + 16);
        ConvertEightAvx2<12>(from + 3 * x + 72, to + x + 24);
    }
    for (; x + 10 <= width; x += 8) ConvertEightAvx2<12>(from + 3 * x, to + x);
    // Fewer than ten left: the next eight and the row's last eight, each read up to its own
    // end, the last over some already converted (the same words written again).
    if (width - x > 8) ConvertEightAvx2<8>(from + 3 * x, to + x);
    if (x < width) ConvertEightAvx2<8>(from + 3 * (width - 8), to + width - 8);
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
        case TPixelConversion::Avx2:
#ifdef RGBCUT_X86
            return __builtin_cpu_supports("avx2");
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
    if (way == TPixelConversion::Avx2) convertRow = ConvertRowAvx2;
#endif
    for (int y = 0; y < height; ++y)
        convertRow(from + static_cast<std::ptrdiff_t>(y) * fromStride,
                   to + static_cast<std::ptrdiff_t>(y) * toStride, width);
}

void ConvertBgr24ToRgb32(const std::uint8_t* from, int fromStride, std::uint32_t* to, int toStride,
                         int width, int height) {
    static const TPixelConversion fastest = CanConvertWith(TPixelConversion::Avx2)    ? TPixelConversion::Avx2
                                            : CanConvertWith(TPixelConversion::Ssse3) ? TPixelConversion::Ssse3
                                                                                      : TPixelConversion::Scalar;
    ConvertBgr24ToRgb32With(fastest, from, fromStride, to, toStride, width, height);
}
