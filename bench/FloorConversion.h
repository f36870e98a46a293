#pragma once

// The floors' own conversion of a 24-bit raster (bytes blue, green, red, rows unpadded) into
// 32-bit pixels 0xFFRRGGBB as the paint engine and the X server take them: one pass of byte
// shuffles over the raster as one run, AVX2 ones of eight pixels each and 32 to a turn of the
// loop where the processor has them (the stores, half as many, are what bound it), else SSSE3
// ones of four pixels each and sixteen to a turn. Written apart from the program's.
#include <cstddef>
#include <cstdint>

#include <immintrin.h>

// Four pixels from pixel `at` on.
[[gnu::target("ssse3")]] inline void FloorConvertFour(const std::uint8_t* from, std::uint32_t* to, __m128i spread,
                                                      __m128i opaque, std::size_t at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 3 * at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), _mm_or_si128(_mm_shuffle_epi8(bytes, spread), opaque));
}

[[gnu::target("ssse3")]] inline void FloorConvertSsse3(const std::uint8_t* from, std::uint32_t* to,
                                                       std::size_t pixels) {
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    std::size_t i = 0;
    // Each load reads 16 bytes for the 12 it uses: the last pixels are done one by one.
    for (; i + 18 <= pixels; i += 16) {
        FloorConvertFour(from, to, spread, opaque, i);
        FloorConvertFour(from, to, spread, opaque, i + 4);
        FloorConvertFour(from, to, spread, opaque, i + 8);
        FloorConvertFour(from, to, spread, opaque, i + 12);
    }
    for (; i + 6 <= pixels; i += 4) FloorConvertFour(from, to, spread, opaque, i);
    for (; i < pixels; ++i)
        to[i] = 0xFF000000u | std::uint32_t{from[3 * i + 2]} << 16 |
                std::uint32_t{from[3 * i + 1]} << 8 | from[3 * i];
}

// Eight pixels from pixel `at` on: the same shuffle in both lanes, the high lane loaded from the
// fifth pixel's bytes.
[[gnu::target("avx2")]] inline void FloorConvertEight(const std::uint8_t* from, std::uint32_t* to, __m256i spread,
                                                      __m256i opaque, std::size_t at) {
    const std::uint8_t* bytes = from + 3 * at;
    const __m256i both = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 12)), 1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + at),
                        _mm256_or_si256(_mm256_shuffle_epi8(both, spread), opaque));
}

[[gnu::target("avx2")]] inline void FloorConvertAvx2(const std::uint8_t* from, std::uint32_t* to,
                                                     std::size_t pixels) {
    const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4,
                                            5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    std::size_t i = 0;
    // Each load of eight reads 28 bytes for the 24 it uses: the last pixels go the SSSE3 way.
    for (; i + 34 <= pixels; i += 32) {
        FloorConvertEight(from, to, spread, opaque, i);
        FloorConvertEight(from, to, spread, opaque, i + 8);
        FloorConvertEight(from, to, spread, opaque, i + 16);
        FloorConvertEight(from, to, spread, opaque, i + 24);
    }
    FloorConvertSsse3(from + 3 * i, to + i, pixels - i);
}

inline void FloorConvert(const std::uint8_t* from, std::uint32_t* to, std::size_t pixels) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        FloorConvertAvx2(from, to, pixels);
    else
        FloorConvertSsse3(from, to, pixels);
}
