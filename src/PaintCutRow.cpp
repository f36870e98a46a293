// The renderer's row loop, built for baseline x86-64 and for processors with AVX2, where the
// compiler turns its pixel writes into vector stores; PaintCutRow takes the AVX2 one where the
// processor has it. Built with clang where the build finds it: clang vectorises the AVX2 loop,
// which GCC 12 leaves one byte store at a time, and steps a pointer through the baseline one,
// where GCC's indexed stores cost a third more. Only PaintCutRowAvx2 is built for AVX2; what it
// inlines from elsewhere is built for baseline x86-64 wherever else it is emitted.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "Control_Panel.h"
#include "Cut.h"
#include "Graph2d.h"

namespace {

// The channel value that grows from left to right: the column number.
std::uint8_t Column(std::int32_t x) { return static_cast<std::uint8_t>(x); }

// The row of the cut perpendicular to Axis: the axis's channel is C, the picture's across channel
// the column, its down channel the row. The axis is a template argument so that the table is
// read while compiling and each loop is nothing but pixel writes, which the compiler keeps tight.
template <TAxis Axis>
[[gnu::always_inline]] inline void PaintAxisRow(std::uint8_t C, std::int32_t y) {
    constexpr TPictureAxes axes = PictureAxes(Axis);
    const auto row = static_cast<std::uint8_t>(y);
    for (std::int32_t x = 0; x < 256; ++x) {
        std::uint8_t rgb[3];
        rgb[static_cast<int>(Axis)] = C;
        rgb[static_cast<int>(axes.Across)] = Column(x);
        rgb[static_cast<int>(axes.Down)] = row;
        Draw2D->PutPixel({x, y}, rgb[0], rgb[1], rgb[2]);
    }
}

[[gnu::always_inline]] inline void PaintCutRowWith(TAxis Axis, std::uint8_t C, std::int32_t y) {
    // The axis is looked at once a row.
    switch (Axis) {
        case TAxis::Red: PaintAxisRow<TAxis::Red>(C, y); break;
        case TAxis::Green: PaintAxisRow<TAxis::Green>(C, y); break;
        case TAxis::Blue: PaintAxisRow<TAxis::Blue>(C, y); break;
    }
}

// Row y of a tilted cut's picture in two passes the compiler vectorises: first each channel of
// the row on its own, an affine function of the column worked out in single precision, and
// whether the pixel is inside the cube; then the channels interleaved into the raster's blue,
// green, red bytes, the background where the pixel is off the cube.
// The arithmetic is fixed, for the AVX2 loop to give the same bytes: a value is the value at
// the start of the pixel's group of 32 columns plus the column's step within the group, each
// worked out as single-precision products and sums with half a level added at the row's start,
// so that truncating the value rounds the channel to the nearest level.
constexpr int kGroup = 32;

struct TiltedRowStart {
    float value[3];  // at column 0, with half a level added
    float step[3];   // from a column to the next
};

inline TiltedRowStart TiltedRowStartOf(const TCutMap& Map, std::int32_t y) {
    TiltedRowStart row;
    for (int c = 0; c < 3; ++c) {
        row.value[c] = static_cast<float>(Map.Origin[c] + y * Map.Down[c] + 0.5);
        row.step[c] = static_cast<float>(Map.Across[c]);
    }
    return row;
}

[[gnu::always_inline]] inline void PaintTiltedRowWith(const TCutMap& Map, TColor Background, std::int32_t y) {
    TBitmap& bitmap = *Draw2D->Image1->Picture->Bitmap;
    TRasterByte* const pixels = bitmap.ScanLine(y);
    TRasterByte* const opacity = bitmap.OpacityLine(y);
    const TiltedRowStart row = TiltedRowStartOf(Map, y);
    alignas(32) std::uint8_t channel[3][256];
    alignas(32) std::uint8_t inside[256];
    for (std::int32_t group = 0; group < 256; group += kGroup) {
        float first[3];
        for (int c = 0; c < 3; ++c) first[c] = row.value[c] + static_cast<float>(group) * row.step[c];
        for (std::int32_t j = 0; j < kGroup; ++j) {
            const float column = static_cast<float>(j);
            const float r = first[0] + column * row.step[0], g = first[1] + column * row.step[1],
                        b = first[2] + column * row.step[2];
            const float least = std::min(std::min(r, g), b), most = std::max(std::max(r, g), b);
            // Outside the cube a value is not used, and is small enough to convert whatever it is.
            channel[0][group + j] = static_cast<std::uint8_t>(static_cast<std::int32_t>(r));
            channel[1][group + j] = static_cast<std::uint8_t>(static_cast<std::int32_t>(g));
            channel[2][group + j] = static_cast<std::uint8_t>(static_cast<std::int32_t>(b));
            inside[group + j] = least >= 0.0f && most < 256.0f ? 0xFF : 0;
        }
    }
    const std::uint8_t background[3] = {RedOf(Background), GreenOf(Background), BlueOf(Background)};
    auto* const out = reinterpret_cast<std::uint8_t*>(pixels);
    for (std::int32_t x = 0; x < 256; ++x) {
        const std::uint8_t keep = inside[x];
        out[3 * x] = static_cast<std::uint8_t>((channel[2][x] & keep) | (background[2] & ~keep));
        out[3 * x + 1] = static_cast<std::uint8_t>((channel[1][x] & keep) | (background[1] & ~keep));
        out[3 * x + 2] = static_cast<std::uint8_t>((channel[0][x] & keep) | (background[0] & ~keep));
        opacity[x] = keep;
    }
}

}  // namespace

void PaintTiltedRowBaseline(const TCutMap& Map, TColor Background, std::int32_t y) {
    PaintTiltedRowWith(Map, Background, y);
}

void PaintCutRowBaseline(TAxis Axis, std::uint8_t C, std::int32_t y) { PaintCutRowWith(Axis, C, y); }

#if defined(__x86_64__) || defined(__i386__)

[[gnu::target("avx2")]] void PaintCutRowAvx2(TAxis Axis, std::uint8_t C, std::int32_t y) {
    PaintCutRowWith(Axis, C, y);
}

// The same row eight pixels a vector, by hand, the arithmetic as the baseline loop's step for
// step (a multiply, then an add, no fused multiply-add) so that both give the same bytes: each
// pixel is built as a 32-bit word 0x00RRGGBB, the background blended in where it is off the
// cube; 32 pixels' words are then packed into their 96 bytes of the row and stored in three
// whole vectors.
[[gnu::target("avx2")]] void PaintTiltedRowAvx2(const TCutMap& Map, TColor Background, std::int32_t y) {
    TBitmap& bitmap = *Draw2D->Image1->Picture->Bitmap;
    auto* const out = reinterpret_cast<std::uint8_t*>(bitmap.ScanLine(y));
    auto* const opacity = reinterpret_cast<std::uint8_t*>(bitmap.OpacityLine(y));
    const TiltedRowStart row = TiltedRowStartOf(Map, y);
    // Each channel's step within a group of 32 columns, 8 columns a vector.
    __m256 within[3][4];
    for (int c = 0; c < 3; ++c)
        for (int part = 0; part < 4; ++part)
            within[c][part] = _mm256_mul_ps(
                _mm256_setr_ps(8 * part, 8 * part + 1, 8 * part + 2, 8 * part + 3, 8 * part + 4, 8 * part + 5,
                               8 * part + 6, 8 * part + 7),
                _mm256_set1_ps(row.step[c]));
    const __m256 zero = _mm256_setzero_ps(), levels = _mm256_set1_ps(256.0f);
    const __m256i background = _mm256_set1_epi32(
        static_cast<int>(BlueOf(Background) | GreenOf(Background) << 8 | RedOf(Background) << 16));
    // Bytes 0-2, 4-6, 8-10 and 12-14 of each lane to its first 12: dwords 0-2 and 4-6 of the
    // vector then hold its 8 pixels' 24 bytes.
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                          0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    // Where each vector of a group's 96 bytes takes its dwords from the packed parts.
    const __m256i first0 = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 0, 0);
    const __m256i first1 = _mm256_setr_epi32(0, 0, 0, 0, 0, 0, 0, 1);
    const __m256i second1 = _mm256_setr_epi32(2, 4, 5, 6, 0, 0, 0, 0);
    const __m256i second2 = _mm256_setr_epi32(0, 0, 0, 0, 0, 1, 2, 4);
    const __m256i third2 = _mm256_setr_epi32(5, 6, 0, 0, 0, 0, 0, 0);
    const __m256i third3 = _mm256_setr_epi32(0, 0, 0, 1, 2, 4, 5, 6);
    // The last column's step within a group, as the vectors hold it.
    float last[3];
    for (int c = 0; c < 3; ++c) last[c] = _mm256_cvtss_f32(_mm256_permutevar8x32_ps(within[c][3], _mm256_set1_epi32(7)));
    const __m256i opaqueAll = _mm256_set1_epi32(-1);
    // A group's 96 bytes of background, laid out as the groups' stores lay out their pixels.
    const __m256i backgroundPacked = _mm256_shuffle_epi8(background, pack);
    const __m256i backgroundRow[3] = {
        _mm256_blend_epi32(_mm256_permutevar8x32_epi32(backgroundPacked, first0),
                           _mm256_permutevar8x32_epi32(backgroundPacked, first1), 0xC0),
        _mm256_blend_epi32(_mm256_permutevar8x32_epi32(backgroundPacked, second1),
                           _mm256_permutevar8x32_epi32(backgroundPacked, second2), 0xF0),
        _mm256_blend_epi32(_mm256_permutevar8x32_epi32(backgroundPacked, third2),
                           _mm256_permutevar8x32_epi32(backgroundPacked, third3), 0xFC)};
    for (int group = 0; group < 256; group += kGroup) {
        __m256 first[3];
        float start[3];
        for (int c = 0; c < 3; ++c) {
            start[c] = row.value[c] + static_cast<float>(group) * row.step[c];
            first[c] = _mm256_set1_ps(start[c]);
        }
        // Each channel's values rise or fall with the column through the whole group (rounding
        // keeps the order), so where the group's first and last columns are both in the cube,
        // every column between is, and the inside test and the blend are left out.
        // Where both lie below the cube, or both above, in any channel, no column is in it.
        bool whole = true, off = false;
        for (int c = 0; c < 3; ++c) {
            const float end = start[c] + last[c];
            whole = whole && start[c] >= 0.0f && start[c] < 256.0f && end >= 0.0f && end < 256.0f;
            off = off || (start[c] < 0.0f && end < 0.0f) || (start[c] >= 256.0f && end >= 256.0f);
        }
        if (off) {
            auto* const at = reinterpret_cast<__m256i*>(out + 3 * group);
            for (int i = 0; i < 3; ++i) _mm256_storeu_si256(at + i, backgroundRow[i]);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(opacity + group), _mm256_setzero_si256());
            continue;
        }
        __m256i packed[4], opaque[4];
        // Red to bits 16-23, green to 8-15, blue to 0-7; off the cube the background.
        const auto paint = [&](auto wholeGroup) __attribute__((target("avx2"), always_inline)) {
            for (int part = 0; part < 4; ++part) {
                const __m256 r = _mm256_add_ps(first[0], within[0][part]);
                const __m256 g = _mm256_add_ps(first[1], within[1][part]);
                const __m256 b = _mm256_add_ps(first[2], within[2][part]);
                const __m256i word = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(_mm256_cvttps_epi32(r), 16),
                                                                     _mm256_slli_epi32(_mm256_cvttps_epi32(g), 8)),
                                                     _mm256_cvttps_epi32(b));
                if constexpr (decltype(wholeGroup)::value) {
                    packed[part] = _mm256_shuffle_epi8(word, pack);
                } else {
                    const __m256 least = _mm256_min_ps(_mm256_min_ps(r, g), b);
                    const __m256 most = _mm256_max_ps(_mm256_max_ps(r, g), b);
                    const __m256 inside = _mm256_and_ps(_mm256_cmp_ps(least, zero, _CMP_GE_OQ),
                                                        _mm256_cmp_ps(most, levels, _CMP_LT_OQ));
                    packed[part] =
                        _mm256_shuffle_epi8(_mm256_blendv_epi8(background, word, _mm256_castps_si256(inside)), pack);
                    opaque[part] = _mm256_castps_si256(inside);
                }
            }
        };
        auto* const opaqueAt = reinterpret_cast<__m256i*>(opacity + group);
        if (whole) {
            paint(std::true_type{});
            _mm256_storeu_si256(opaqueAt, opaqueAll);
        } else {
            paint(std::false_type{});
            // The four parts' masks narrowed to a byte a pixel, then put back in the columns' order.
            const __m256i narrowed = _mm256_packs_epi16(_mm256_packs_epi32(opaque[0], opaque[1]),
                                                        _mm256_packs_epi32(opaque[2], opaque[3]));
            _mm256_storeu_si256(opaqueAt,
                                _mm256_permutevar8x32_epi32(narrowed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
        }
        if (group + kGroup < 256) {
            // Each half of a part holds 4 pixels' 12 bytes and 4 loose ones, overwritten by the
            // next store: the next half's, or the next group's, which lies in the same row.
            std::uint8_t* const at = out + 3 * group;
            for (int part = 0; part < 4; ++part) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 24 * part), _mm256_castsi256_si128(packed[part]));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 24 * part + 12), _mm256_extracti128_si256(packed[part], 1));
            }
            continue;
        }
        // The row's last group: its 96 bytes in three whole vectors, nothing past the row written.
        auto* const at = reinterpret_cast<__m256i*>(out + 3 * group);
        _mm256_storeu_si256(at, _mm256_blend_epi32(_mm256_permutevar8x32_epi32(packed[0], first0),
                                                   _mm256_permutevar8x32_epi32(packed[1], first1), 0xC0));
        _mm256_storeu_si256(at + 1, _mm256_blend_epi32(_mm256_permutevar8x32_epi32(packed[1], second1),
                                                       _mm256_permutevar8x32_epi32(packed[2], second2), 0xF0));
        _mm256_storeu_si256(at + 2, _mm256_blend_epi32(_mm256_permutevar8x32_epi32(packed[2], third2),
                                                       _mm256_permutevar8x32_epi32(packed[3], third3), 0xFC));
    }
}

bool CanPaintCutRowAvx2() { return __builtin_cpu_supports("avx2"); }

#else

void PaintCutRowAvx2(TAxis Axis, std::uint8_t C, std::int32_t y) { PaintCutRowWith(Axis, C, y); }
void PaintTiltedRowAvx2(const TCutMap& Map, TColor Background, std::int32_t y) {
    PaintTiltedRowWith(Map, Background, y);
}
bool CanPaintCutRowAvx2() { return false; }

#endif

void PaintCutRow(TAxis Axis, std::uint8_t C, std::int32_t y) {
    // Looked up once: the processor does not change while the program runs.
    static const bool avx2 = CanPaintCutRowAvx2();
    if (avx2)
        PaintCutRowAvx2(Axis, C, y);
    else
        PaintCutRowBaseline(Axis, C, y);
}

void PaintTiltedRow(const TCutMap& Map, TColor Background, std::int32_t y) {
    static const bool avx2 = CanPaintCutRowAvx2();
    if (avx2)
        PaintTiltedRowAvx2(Map, Background, y);
    else
        PaintTiltedRowBaseline(Map, Background, y);
}
