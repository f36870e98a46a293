#include "CutLines.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "Colour.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr int kLightnessLevels = 9;  // L* 10 .. 90
constexpr int kHueLevels = 12;       // 0 .. 330 degrees
constexpr int kChromaLevels = 7;     // 0.05 .. 0.35
constexpr double kLightnessStep = 10;
constexpr double kHueStep = 30;
constexpr double kChromaStep = 0.05;

// The band buffer: rows with a border of -1 round the picture (a row above and below, a column
// or more either side), so that every pixel has four neighbours to compare with. A picture row
// starts kLeft bytes into its buffer row, and is worked in groups of 32.
constexpr int kGroup = 32;
constexpr int kLeft = kGroup;

int RoundUp(int n) { return (n + kGroup - 1) / kGroup * kGroup; }

// CIE Y relative to D50 of linear-light sRGB: the middle row of the Bradford-adapted sRGB
// matrix, taken from the colour unit's two matrices (about 0.2225, 0.7169, 0.0606, the row
// Lindbloom's "RGB/XYZ Matrices" gives for sRGB at D50). CIELAB's lightness is a function of
// this Y alone, so comparing Y against each level's Y compares L* against the level.
struct LuminanceWeights {
    float r, g, b;
};
const LuminanceWeights& D50Luminance() {
    static const LuminanceWeights weights = [] {
        const auto y = [](double r, double g, double b) {
            return static_cast<float>(
                colour::XyzD50FromXyzD65(colour::XyzD65FromLinear({r, g, b})).y);
        };
        return LuminanceWeights{y(1, 0, 0), y(0, 1, 0), y(0, 0, 1)};
    }();
    return weights;
}

// The Y of a lightness: CIE 15:2004 (8.2.1), L* = 116 (Y / Yn)^(1/3) - 16 above L* 8, with the
// white's Yn = 1.
double YOfLightness(double lightness) {
    const double f = (lightness + 16.0) / 116.0;
    return lightness > 8.0 ? f * f * f : lightness * 27.0 / 24389.0;
}

// Whether a line over a colour is dark: its Y against the Y of L* 50.
struct LineShade {
    const std::array<float, 256>& linear = colour::LinearTable();
    const LuminanceWeights& w = D50Luminance();
    const float middle = static_cast<float>(YOfLightness(50));
    bool Dark(std::uint8_t r, std::uint8_t g, std::uint8_t b) const {
        return w.r * linear[r] + w.g * linear[g] + w.b * linear[b] >= middle;
    }
};

// Ottosson, "A perceptual color space for image processing" (2020), "Converting from linear
// sRGB to OKLab": linear sRGB straight to LMS (M1 with the sRGB primaries folded in), and the
// rows of M2 that give a and b from the cube-rooted LMS. Lightness is not needed for hue and
// chroma.
constexpr float kLms[3][3] = {
    {0.4122214708f, 0.5363325363f, 0.0514459929f},
    {0.2119034982f, 0.6806995451f, 0.1073969566f},
    {0.0883024619f, 0.2817188376f, 0.6299787005f},
};
constexpr float kA[3] = {1.9779984951f, -2.4285922050f, 0.4505937099f};
constexpr float kB[3] = {0.0259040371f, 0.7827717662f, -0.8086757660f};

// The hue of colours nearer grey than this OKLCH chroma is not drawn: a quarter of the
// just-noticeable difference (deltaE OK 0.02) that CSS Color 4's gamut mapping takes. There the
// hue turns through every level within a pixel or two, and the lines would only smear the grey;
// a step of 1 in a channel is about 0.001 of chroma, so the lines stop a few pixels short of it.
constexpr float kGreyChroma = 0.005f;

// The boundaries of the hue sectors at 30 to 150 degrees, as (cos, sin).
constexpr float kCos[5] = {0.86602540378f, 0.5f, 0.0f, -0.5f, -0.86602540378f};
constexpr float kSin[5] = {0.5f, 0.86602540378f, 1.0f, 0.86602540378f, 0.5f};
// Each boundary's cross product with a colour, cos b - sin a, as weights of the cube roots of L,
// M and S.
constexpr auto kCrossWeights = [] {
    std::array<std::array<float, 3>, 5> weights{};
    for (int k = 0; k < 5; ++k)
        for (int q = 0; q < 3; ++q) weights[k][q] = kCos[k] * kB[q] - kSin[k] * kA[q];
    return weights;
}();

// The cube root without a division: x^(-1/3) first guessed from the float's bits (read as a
// number, a third of it taken from a constant), then three Newton steps r (4 - x r^3) / 3, and
// x r^2. Over every float from 1e-12 to 1 the relative error is under 5e-7. Values below 1e-30
// (only black's) are taken as 1e-30. The AVX2 code below does the same operations in the same
// order, and neither may fuse a multiply with an add, so that both give the same bits.
constexpr std::int32_t kInverseCubeRootGuess = 0x54a22000;
constexpr float kThird = 1.0f / 3.0f;
constexpr float kFourThirds = 4.0f / 3.0f;
constexpr float kTiny = 1e-30f;

inline float CubeRoot(float x) {
    x = x < kTiny ? kTiny : x;
    const auto third = static_cast<std::int32_t>(static_cast<float>(std::bit_cast<std::int32_t>(x)) * kThird);
    float r = std::bit_cast<float>(kInverseCubeRootGuess - third);
    const float x3 = x * kThird;
    for (int step = 0; step < 3; ++step) r = r * (kFourThirds - x3 * ((r * r) * r));
    return x * (r * r);
}

// What the band of a row is made from: for lightness Y, else the L, M and S of OKLab, each the
// sum of a value a pixel and one for the whole row (for an axis cut, the across channel's share
// and the others'; else the pixel's whole value and 0).
struct RowValues {
    const float* pixel[3];
    float row[3];
};

// The levels a kind of line is compared with: Y of each lightness, chroma squared.
struct Thresholds {
    std::array<float, kLightnessLevels> y{};
    std::array<float, kChromaLevels> chromaSquared{};
    Thresholds() {
        for (int i = 0; i < kLightnessLevels; ++i)
            y[i] = static_cast<float>(YOfLightness(kLightnessStep * (i + 1)));
        for (int i = 0; i < kChromaLevels; ++i) {
            const double chroma = kChromaStep * (i + 1);
            chromaSquared[i] = static_cast<float>(chroma * chroma);
        }
    }
};
const Thresholds& LevelThresholds() {
    static const Thresholds thresholds;
    return thresholds;
}

// A block of pixels whose band is not known beforehand: each of its pixels is worked out.
constexpr std::int8_t kUnknown = -2;
// Blocks are kBlock pixels square.
constexpr int kBlock = 8;
static_assert(TLinesOverRows::kRowsAPart == kBlock, "a thread's part of the rows is its own row of blocks");

// The bands of pixels begin to end of a row, one pixel at a time.
void BandPixelsBaseline(TLines lines, const RowValues& v, int begin, int end, std::int8_t* band) {
    const Thresholds& t = LevelThresholds();
    for (int i = begin; i < end; ++i) {
        int count = 0;
        if (lines == TLines::Lightness) {
            const float y = v.pixel[0][i] + v.row[0];
            for (int level = 0; level < kLightnessLevels; ++level) count += y >= t.y[level];
            band[i] = static_cast<std::int8_t>(count);
            continue;
        }
        const float l = CubeRoot(v.pixel[0][i] + v.row[0]);
        const float m = CubeRoot(v.pixel[1][i] + v.row[1]);
        const float s = CubeRoot(v.pixel[2][i] + v.row[2]);
        const float a = kA[0] * l + kA[1] * m + kA[2] * s;
        const float b = kB[0] * l + kB[1] * m + kB[2] * s;
        const float squared = a * a + b * b;
        if (lines == TLines::Chroma) {
            for (int level = 0; level < kChromaLevels; ++level) count += squared >= t.chromaSquared[level];
            band[i] = static_cast<std::int8_t>(count);
            continue;
        }
        // The sector without an arctangent: a point in the lower half-plane is turned half a
        // turn (six sectors on), and in the upper half the boundaries at 30 to 150 degrees that
        // the point lies past are counted, each by the sign of its cross product with the point.
        const bool lower = b < 0.0f || (b == 0.0f && a < 0.0f);
        const float u = lower ? -a : a, w = lower ? -b : b;
        int sector = lower ? 6 : 0;
        for (int k = 0; k < 5; ++k) sector += kCos[k] * w - kSin[k] * u >= 0.0f;
        band[i] = static_cast<std::int8_t>(squared < kGreyChroma * kGreyChroma ? -1 : sector);
    }
}

// The bands of n pixels (a multiple of the group) of a row. Known, if given, holds the band of
// each block of the row where all its pixels share one, else kUnknown; those are filled in.
void BandRowBaseline(TLines lines, const RowValues& v, int n, std::int8_t* band, const std::int8_t* known) {
    if (!known) return BandPixelsBaseline(lines, v, 0, n, band);
    for (int i = 0; i < n; i += kBlock) {
        if (known[i / kBlock] != kUnknown)
            std::memset(band + i, known[i / kBlock], kBlock);
        else
            BandPixelsBaseline(lines, v, i, i + kBlock, band);
    }
}

// Which pixels of a row of bands the lines pass through (see TLineMap), from the row and its
// neighbours above and below in the band buffer. Of two neighbours in different bands, the one
// on the level's upper side carries the line: for lightness and chroma the one in the higher
// band, for hue the one whose sector the shorter way round leads into (for opposite sectors the
// right or lower one). A pixel that carries a line is marked 1 + the level, which is its band
// (less one for hue's sectors, which start at their level).
void CrossRowBaseline(TLines lines, const std::int8_t* band, int stride, int n, std::uint8_t* level) {
    for (int i = 0; i < n; ++i) {
        const int p = band[i];
        bool marked = false;
        const int neighbours[4] = {band[i - 1], band[i - stride], band[i + 1], band[i + stride]};
        for (int k = 0; k < 4; ++k) {
            const int q = neighbours[k];
            if (q < 0 || p < 0) continue;
            if (lines != TLines::Hue) {
                marked |= p > q;
                continue;
            }
            int d = p - q;
            d += d < 0 ? kHueLevels : 0;
            marked |= (d > 0 && d < kHueLevels / 2) || (d == kHueLevels / 2 && k < 2);
        }
        level[i] = static_cast<std::uint8_t>(marked ? p + (lines == TLines::Hue) : 0);
    }
}

#if defined(__x86_64__)
using Float8 = __m256;

// CubeRoot, eight at a time.
[[gnu::target("avx2")]] inline Float8 CubeRoot8(Float8 x) {
    x = _mm256_max_ps(x, _mm256_set1_ps(kTiny));
    const __m256i third = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_castps_si256(x)), _mm256_set1_ps(kThird)));
    Float8 r = _mm256_castsi256_ps(_mm256_sub_epi32(_mm256_set1_epi32(kInverseCubeRootGuess), third));
    const Float8 x3 = _mm256_mul_ps(x, _mm256_set1_ps(kThird));
    const Float8 fourThirds = _mm256_set1_ps(kFourThirds);
    for (int step = 0; step < 3; ++step)
        r = _mm256_mul_ps(r, _mm256_sub_ps(fourThirds, _mm256_mul_ps(x3, _mm256_mul_ps(_mm256_mul_ps(r, r), r))));
    return _mm256_mul_ps(x, _mm256_mul_ps(r, r));
}

// The count of a group's thresholds at or below each value, as 32-bit lanes.
template <std::size_t N>
[[gnu::target("avx2")]] inline __m256i Count8(Float8 value, const std::array<float, N>& threshold) {
    __m256i count = _mm256_setzero_si256();
    for (std::size_t k = 0; k < N; ++k)
        count = _mm256_sub_epi32(count, _mm256_castps_si256(_mm256_cmp_ps(value, _mm256_set1_ps(threshold[k]), _CMP_GE_OQ)));
    return count;
}

[[gnu::target("avx2")]] inline Float8 Load(const RowValues& v, int q, int i) {
    return _mm256_add_ps(_mm256_loadu_ps(v.pixel[q] + i), _mm256_set1_ps(v.row[q]));
}

// k[0] l + k[1] m + k[2] s, summed in that order.
[[gnu::target("avx2")]] inline Float8 Mix8(const float* k, Float8 l, Float8 m, Float8 s) {
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(k[0]), l), _mm256_mul_ps(_mm256_set1_ps(k[1]), m)),
                         _mm256_mul_ps(_mm256_set1_ps(k[2]), s));
}

// The band of eight pixels as BandRowBaseline makes it, in 32-bit lanes.
[[gnu::target("avx2")]] inline __m256i Band8(TLines lines, const RowValues& v, int i, const Thresholds& t) {
    if (lines == TLines::Lightness) return Count8(Load(v, 0, i), t.y);
    const Float8 l = CubeRoot8(Load(v, 0, i)), m = CubeRoot8(Load(v, 1, i)), s = CubeRoot8(Load(v, 2, i));
    const Float8 a = Mix8(kA, l, m, s), b = Mix8(kB, l, m, s);
    const Float8 squared = _mm256_add_ps(_mm256_mul_ps(a, a), _mm256_mul_ps(b, b));
    if (lines == TLines::Chroma) return Count8(squared, t.chromaSquared);
    const Float8 zero = _mm256_setzero_ps();
    const Float8 lower = _mm256_or_ps(_mm256_cmp_ps(b, zero, _CMP_LT_OQ),
                                      _mm256_and_ps(_mm256_cmp_ps(b, zero, _CMP_EQ_OQ), _mm256_cmp_ps(a, zero, _CMP_LT_OQ)));
    const Float8 sign = _mm256_and_ps(lower, _mm256_set1_ps(-0.0f));
    const Float8 u = _mm256_xor_ps(a, sign), w = _mm256_xor_ps(b, sign);
    __m256i sector = _mm256_and_si256(_mm256_castps_si256(lower), _mm256_set1_epi32(6));
    for (int k = 0; k < 5; ++k) {
        const Float8 cross = _mm256_sub_ps(_mm256_mul_ps(_mm256_set1_ps(kCos[k]), w), _mm256_mul_ps(_mm256_set1_ps(kSin[k]), u));
        sector = _mm256_sub_epi32(sector, _mm256_castps_si256(_mm256_cmp_ps(cross, zero, _CMP_GE_OQ)));
    }
    const Float8 grey = _mm256_cmp_ps(squared, _mm256_set1_ps(kGreyChroma * kGreyChroma), _CMP_LT_OQ);
    return _mm256_or_si256(sector, _mm256_castps_si256(grey));  // -1 where grey
}

[[gnu::target("avx2")]] void BandRowAvx2(TLines lines, const RowValues& v, int n, std::int8_t* band, const std::int8_t* known) {
    const Thresholds& t = LevelThresholds();
    if (known) {
        for (int i = 0; i < n; i += kBlock) {
            if (known[i / kBlock] != kUnknown) {
                std::memset(band + i, known[i / kBlock], kBlock);
                continue;
            }
            // Eight 32-bit bands to eight bytes.
            const __m256i words = _mm256_packs_epi32(Band8(lines, v, i, t), _mm256_setzero_si256());
            const __m128i eight = _mm_unpacklo_epi64(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(band + i), _mm_packs_epi16(eight, eight));
        }
        return;
    }
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (int i = 0; i < n; i += kGroup) {
        const __m256i low = _mm256_packs_epi32(Band8(lines, v, i, t), Band8(lines, v, i + 8, t));
        const __m256i high = _mm256_packs_epi32(Band8(lines, v, i + 16, t), Band8(lines, v, i + 24, t));
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packs_epi16(low, high), order);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(band + i), bytes);
    }
}

[[gnu::target("avx2")]] inline __m256i Load32(const std::int8_t* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

[[gnu::target("avx2")]] void CrossRowAvx2(TLines lines, const std::int8_t* band, int stride, int n, std::uint8_t* level) {
    const __m256i none = _mm256_set1_epi8(-1), zero = _mm256_setzero_si256();
    const __m256i half = _mm256_set1_epi8(kHueLevels / 2), levels = _mm256_set1_epi8(kHueLevels);
    for (int i = 0; i < n; i += kGroup) {
        const __m256i p = Load32(band + i);
        const __m256i neighbours[4] = {Load32(band + i - 1), Load32(band + i - stride), Load32(band + i + 1),
                                       Load32(band + i + stride)};
        __m256i marked = zero;
        for (int k = 0; k < 4; ++k) {
            const __m256i q = neighbours[k];
            const __m256i valid = _mm256_cmpgt_epi8(q, none);
            if (lines != TLines::Hue) {
                marked = _mm256_or_si256(marked, _mm256_and_si256(valid, _mm256_cmpgt_epi8(p, q)));
                continue;
            }
            __m256i d = _mm256_sub_epi8(p, q);
            d = _mm256_add_epi8(d, _mm256_and_si256(_mm256_cmpgt_epi8(zero, d), levels));
            __m256i ahead = _mm256_and_si256(_mm256_cmpgt_epi8(d, zero), _mm256_cmpgt_epi8(half, d));
            if (k < 2) ahead = _mm256_or_si256(ahead, _mm256_cmpeq_epi8(d, half));
            marked = _mm256_or_si256(marked, _mm256_and_si256(valid, ahead));
        }
        marked = _mm256_and_si256(marked, _mm256_cmpgt_epi8(p, none));
        const __m256i entry = lines == TLines::Hue ? _mm256_sub_epi8(p, none) : p;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(level + i), _mm256_and_si256(marked, entry));
    }
}
[[gnu::target("avx2")]] void CubeRootsAvx2(const float* x, int n, float* root) {
    for (int i = 0; i < n; i += 8) _mm256_storeu_ps(root + i, CubeRoot8(_mm256_loadu_ps(x + i)));
}
#endif

bool UseAvx2(TLineCode code) {
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return code == TLineCode::Fastest && avx2;
#else
    (void)code;
    return false;
#endif
}

void BandRow(bool avx2, TLines lines, const RowValues& v, int n, std::int8_t* band, const std::int8_t* known) {
#if defined(__x86_64__)
    if (avx2) return BandRowAvx2(lines, v, n, band, known);
#endif
    (void)avx2;
    BandRowBaseline(lines, v, n, band, known);
}

// The cube roots of n values (a multiple of eight), as CubeRoot takes them.
void CubeRoots(bool avx2, const float* x, int n, float* root) {
#if defined(__x86_64__)
    if (avx2) return CubeRootsAvx2(x, n, root);
#endif
    (void)avx2;
    for (int i = 0; i < n; ++i) root[i] = CubeRoot(x[i]);
}

struct Range {
    float low, high;
};

template <std::size_t N>
int CountAtOrBelow(float value, const std::array<float, N>& threshold) {
    int count = 0;
    for (const float t : threshold) count += value >= t;
    return count;
}

// A row of blocks of an axis cut as OKLab sees it. A block's L, M and S are a u + b v + c of
// the across and down channels' linear light u and v, each within half[d] of its value at the
// block's centre; root holds the cube roots of L, M and S at the centres, and low and high the
// least and most over each block of d(cbrt Q)/dQ = Q^(-2/3) / 3, the cube root's slope; across
// and down the a and b of each of L, M and S. Laid out a quantity at a time so that the
// compiler works on several blocks at once.
constexpr int kRowBlocks = 256 / kBlock;
struct OkRow {
    std::array<float, kRowBlocks> root[3], low[3], high[3], half[2];
    const float* across;
    const float* down;
};

// The range that k[0] cbrt L + k[1] cbrt M + k[2] cbrt S takes over block I of a row: its
// value at the centre, give or take the most its slopes can carry it to the block's edge (the
// mean value theorem), widened by more than the single-precision sums and approximate roots are
// out by, so that it holds the exact values.
inline Range AroundBlock(const float* k, const OkRow& row, int I) {
    constexpr float kEndless = std::numeric_limits<float>::infinity();
    float centre = 0, reach = 0;
    for (int q = 0; q < 3; ++q) centre += k[q] * row.root[q][I];
    for (int d = 0; d < 2; ++d) {
        const float* weight = d == 0 ? row.across : row.down;
        float low = 0, high = 0;
        for (int q = 0; q < 3; ++q) {
            const float f = k[q] * weight[q];
            low += f * (f >= 0 ? row.low : row.high)[q][I];
            high += f * (f >= 0 ? row.high : row.low)[q][I];
        }
        reach += row.half[d][I] * std::max(-low, high);
    }
    // At black the slopes are endless: then so is the range.
    const float r = reach < kEndless ? reach * (1 + 1e-5f) + 1e-5f : kEndless;
    return {centre - r, centre + r};
}

// The same for each block of the row.
void Around(const float* k, const OkRow& row, Range* range) {
    for (int i = 0; i < kRowBlocks; ++i) range[i] = AroundBlock(k, row, i);
}

// The band every colour of block I of the row has, or kUnknown: where the ranges of a and b,
// and the ranges of chroma (squared) and of the sector boundaries' cross products that follow,
// leave no doubt. A cross product whose range from a's and b's holds 0 is bounded again as a sum
// of the cube roots of its own, which is often closer: the product of the two ranges holds every
// pairing of an a and a b of the block, not just the block's own.
std::int8_t OkBandOf(TLines lines, Range a, Range b, const OkRow& row, int I) {
    const auto square = [](Range r) {
        const float low = r.low > 0 ? r.low : r.high < 0 ? -r.high : 0.0f;
        return Range{low * low, std::max(r.low * r.low, r.high * r.high)};
    };
    const Range a2 = square(a), b2 = square(b);
    const Range squared{a2.low + b2.low, a2.high + b2.high};
    if (lines == TLines::Chroma) {
        const Thresholds& t = LevelThresholds();
        const int count = CountAtOrBelow(squared.low, t.chromaSquared);
        return count == CountAtOrBelow(squared.high, t.chromaSquared)
                   ? static_cast<std::int8_t>(count)
                   : kUnknown;
    }
    constexpr float kGreySquared = kGreyChroma * kGreyChroma;
    if (squared.high < kGreySquared) return -1;
    if (squared.low < kGreySquared || (b.low <= 0 && b.high >= 0)) return kUnknown;
    const bool lower = b.high < 0;
    int sector = lower ? 6 : 0;
    for (int k = 0; k < 5; ++k) {
        // The boundary's cross product with the colour over the ranges of a and b, widened.
        const auto times = [](float f, Range r) { return f >= 0 ? Range{f * r.low, f * r.high} : Range{f * r.high, f * r.low}; };
        const Range cb = times(kCos[k], b), sa = times(kSin[k], a);
        Range cross{cb.low - sa.high - 1e-6f, cb.high - sa.low + 1e-6f};
        if (cross.low <= 0 && cross.high >= 0) {
            const Range own = AroundBlock(kCrossWeights[k].data(), row, I);
            cross = {std::max(cross.low, own.low), std::min(cross.high, own.high)};
            if (cross.low <= 0 && cross.high >= 0) return kUnknown;
        }
        sector += (cross.low > 0) != lower;
    }
    return static_cast<std::int8_t>(sector);
}

void CrossRow(bool avx2, TLines lines, const std::int8_t* band, int stride, int n, std::uint8_t* level) {
#if defined(__x86_64__)
    if (avx2) return CrossRowAvx2(lines, band, stride, n, level);
#endif
    (void)avx2;
    CrossRowBaseline(lines, band, stride, n, level);
}

// Row q of the matrix from linear light to what the bands of a kind of line are made from:
// kind 0 lightness (Y, its one row), kind 1 OKLab (L, M and S).
std::array<float, 3> QuantityWeights(int kind, int q) {
    if (kind == 0) {
        const LuminanceWeights& w = D50Luminance();
        return {w.r, w.g, w.b};
    }
    return {kLms[q][0], kLms[q][1], kLms[q][2]};
}

// An axis cut's across channel's share of each quantity at each of its values: the channel's
// weight times its linear light.
using AcrossShares = std::array<std::array<float, 256>, 3>;
// For each kind (see QuantityWeights) and across channel, made once for all cuts: every row of
// blocks of a cut starts from them, and the threads making them find them in their own caches
// rather than each working them out anew.
const AcrossShares& AcrossSharesOf(int kind, int across) {
    using Tables = std::array<std::array<AcrossShares, 3>, 2>;
    static const std::unique_ptr<const Tables> tables = [] {
        auto made = std::make_unique<Tables>();
        const std::array<float, 256>& linear = colour::LinearTable();
        for (int k = 0; k < 2; ++k)
            for (int channel = 0; channel < 3; ++channel)
                for (int q = 0; q < (k == 0 ? 1 : 3); ++q) {
                    const float weight = QuantityWeights(k, q)[channel];
                    for (int x = 0; x < 256; ++x) (*made)[k][channel][q][x] = weight * linear[x];
                }
        return made;
    }();
    return (*tables)[kind][across];
}

// The bands of a picture in a buffer with a border of -1.
class BandBuffer {
public:
    BandBuffer(TLines lines, const TLinePicture& picture, TLineCode code) : BandBuffer(lines, picture, code, Unmade{}) {
        if (AxisCut())
            AxisBands(*picture.Axis, 0, kRowBlocks);
        else
            PixelBands();
    }
    // The buffer with no bands made yet, for an axis cut's to be made by AxisBlockRows.
    struct Unmade {};
    BandBuffer(TLines lines, const TLinePicture& picture, TLineCode code, Unmade)
        : lines_(lines), picture_(picture), padded_(RoundUp(picture.Width)), stride_(padded_ + 2 * kLeft),
          avx2_(UseAvx2(code)), bands_(static_cast<std::size_t>(stride_) * (picture.Height + 2), -1) {}

    // The buffer for other bands of a picture of the same size, none made yet: the border kept.
    void Reuse(TLines lines, const TLinePicture& picture, TLineCode code) {
        lines_ = lines;
        picture_ = picture;
        avx2_ = UseAvx2(code);
    }

    bool AxisCut() const { return picture_.Axis && picture_.Width == 256 && picture_.Height == 256; }
    // An axis cut's bands in the rows of blocks First to End - 1, 8 rows each: what the rows of
    // blocks before First leave for them is worked out again, so that rows of blocks can be made
    // on several threads at once, each writing its own rows alone.
    void AxisBlockRows(int First, int End) { AxisBands(*picture_.Axis, First, End); }
    // Rows First to End - 1 of any other picture, its bytes and what is inside the cut given
    // anew (Bits and Inside as TLinePicture's, from row 0).
    void PixelRows(const std::uint8_t* Bits, int Stride, const std::uint8_t* Inside, int First, int End) {
        picture_.Bits = Bits;
        picture_.Stride = Stride;
        picture_.Inside = Inside;
        PixelRows(First, End);
    }

    // Pixel (x, y)'s band; its neighbours are at -1, +1, -Stride() and +Stride().
    const std::int8_t* Row(int y) const { return bands_.data() + static_cast<std::size_t>(y + 1) * stride_ + kLeft; }
    int Stride() const { return stride_; }
    bool Avx2() const { return avx2_; }

private:
    std::int8_t* Row(int y) { return bands_.data() + static_cast<std::size_t>(y + 1) * stride_ + kLeft; }
    int Quantities() const { return lines_ == TLines::Lightness ? 1 : 3; }

    // Row q of the matrix from linear light to what the bands are made from.
    std::array<float, 3> Weights(int q) const { return QuantityWeights(lines_ == TLines::Lightness ? 0 : 1, q); }

    // The row's bands made, the padding past the picture's width given back its -1, and the
    // pixels outside the cut given -1.
    void Finish(int y, const RowValues& values, const std::int8_t* known = nullptr) {
        std::int8_t* band = Row(y);
        BandRow(avx2_, lines_, values, padded_, band, known);
        std::fill(band + picture_.Width, band + padded_, std::int8_t{-1});
        if (picture_.Inside) {
            const std::uint8_t* inside = picture_.Inside + static_cast<std::size_t>(y) * picture_.Width;
            for (int x = 0; x < picture_.Width; ++x)
                if (!inside[x]) band[x] = -1;
        }
    }

    // A cut across an axis: each quantity is a weighted sum of the channels' linear light, so
    // the across channel's share is a table of the column and the rest one value a row. Where a
    // block of 8 x 8 pixels lies wholly in one band, its pixels are not worked out one by one.
    // Every weight is positive, so each quantity grows to the right and downwards: Y over a
    // block lies between its sums at the block's top left and bottom right pixels, and OKLab's
    // a and b within their value at the block's centre and the most the slopes of the cube
    // roots, bounded by the roots at the corners, can change them.
    void AxisBands(const TAxisColours& axis, int First, int End) {
        const std::array<float, 256>& linear = colour::LinearTable();
        const AcrossShares& shares = AcrossSharesOf(lines_ == TLines::Lightness ? 0 : 1, axis.Across);
        std::array<const float*, 3> across{};
        RowValues values{};
        std::array<std::array<float, 3>, 3> w{};
        for (int q = 0; q < Quantities(); ++q) {
            w[q] = Weights(q);
            across[q] = shares[q].data();
            values.pixel[q] = across[q];
        }
        const auto rowValue = [&](int q, int y) {
            return w[q][axis.Down] * linear[y] + w[q][axis.Constant] * linear[axis.Value];
        };
        constexpr int kBlocks = kRowBlocks;
        // For OKLab the blocks are bounded by corners at pixels (min(8 i, 255), min(8 j, 255)):
        // block (i, j) by corner (i, j) from its top left and (i + 1, j + 1) from its bottom
        // right. The slopes of L, M and S's cube roots at a row of corners at a time.
        constexpr int kCorners = (kBlocks + 1 + 7) / 8 * 8;
        const auto corner = [](int i) { return std::min(kBlock * i, 255); };
        using CornerRow = std::array<std::array<float, kCorners>, 3>;
        CornerRow top{}, bottom{};
        const auto cornerSlopes = [&](int j, CornerRow& slope) {
            for (int q = 0; q < 3; ++q) {
                std::array<float, kCorners> sum{}, root{};
                for (int i = 0; i <= kBlocks; ++i) sum[i] = across[q][corner(i)] + rowValue(q, corner(j));
                CubeRoots(avx2_, sum.data(), kCorners, root.data());
                for (int i = 0; i <= kBlocks; ++i) slope[q][i] = root[i] / (3 * sum[i]);
            }
        };
        const bool ok = lines_ != TLines::Lightness;
        float acrossWeight[3], downWeight[3];
        for (int q = 0; q < 3; ++q) acrossWeight[q] = w[q][axis.Across], downWeight[q] = w[q][axis.Down];
        if (ok) cornerSlopes(First, bottom);
        std::array<std::int8_t, kBlocks> known{};
        const Thresholds& t = LevelThresholds();
        for (int j = First; j < End; ++j) {
            const int y0 = kBlock * j;
            if (ok) {
                top = bottom;
                cornerSlopes(j + 1, bottom);
                // The cube roots at the blocks' centres.
                const float v = (linear[corner(j)] + linear[corner(j + 1)]) / 2;
                std::array<std::array<float, kBlocks>, 3> centre{};
                for (int q = 0; q < 3; ++q) {
                    std::array<float, kBlocks> sum{};
                    for (int i = 0; i < kBlocks; ++i)
                        sum[i] = acrossWeight[q] * ((linear[corner(i)] + linear[corner(i + 1)]) / 2) + downWeight[q] * v +
                                 w[q][axis.Constant] * linear[axis.Value];
                    CubeRoots(avx2_, sum.data(), kBlocks, centre[q].data());
                }
                OkRow row{};
                row.across = acrossWeight;
                row.down = downWeight;
                for (int i = 0; i < kBlocks; ++i) {
                    row.half[0][i] = (linear[corner(i + 1)] - linear[corner(i)]) / 2;
                    row.half[1][i] = (linear[corner(j + 1)] - linear[corner(j)]) / 2;
                    for (int q = 0; q < 3; ++q) {
                        row.root[q][i] = centre[q][i];
                        // The cube root's slope falls as its argument grows; widened for the
                        // approximate roots.
                        row.low[q][i] = bottom[q][i + 1] * (1 - 1e-5f);
                        row.high[q][i] = top[q][i] * (1 + 1e-5f);
                    }
                }
                std::array<Range, kBlocks> a, b;
                Around(kA, row, a.data());
                Around(kB, row, b.data());
                for (int i = 0; i < kBlocks; ++i) known[i] = OkBandOf(lines_, a[i], b[i], row, i);
            } else {
                for (int i = 0; i < kBlocks; ++i) {
                    // The same sums as the pixels' own, and Y grows with them: exactly their bands.
                    const int x0 = kBlock * i;
                    const int low = CountAtOrBelow(across[0][x0] + rowValue(0, y0), t.y);
                    const int high = CountAtOrBelow(across[0][x0 + kBlock - 1] + rowValue(0, y0 + kBlock - 1), t.y);
                    known[i] = low == high ? static_cast<std::int8_t>(low) : kUnknown;
                }
            }
            for (int y = y0; y < y0 + kBlock; ++y) {
                for (int q = 0; q < Quantities(); ++q) values.row[q] = rowValue(q, y);
                Finish(y, values, known.data());
            }
        }
    }

    // Any other picture: each pixel's quantities from its bytes.
    void PixelBands() { PixelRows(0, picture_.Height); }

    void PixelRows(int First, int End) {
        const std::array<float, 256>& linear = colour::LinearTable();
        std::array<std::vector<float>, 3> pixel;
        RowValues values{};
        std::array<std::array<float, 3>, 3> w{};
        for (int q = 0; q < Quantities(); ++q) {
            pixel[q].assign(padded_, 0.0f);
            values.pixel[q] = pixel[q].data();
            w[q] = Weights(q);
        }
        for (int y = std::max(First, 0); y < std::min(End, picture_.Height); ++y) {
            const std::uint8_t* row = picture_.Bits + static_cast<std::size_t>(y) * picture_.Stride;
            for (int x = 0; x < picture_.Width; ++x) {
                const std::uint8_t* bytes = row + 3 * x;
                const float r = linear[bytes[2]], g = linear[bytes[1]], b = linear[bytes[0]];
                for (int q = 0; q < Quantities(); ++q) pixel[q][x] = w[q][0] * r + w[q][1] * g + w[q][2] * b;
            }
            Finish(y, values);
        }
    }

    TLines lines_;
    TLinePicture picture_;
    int padded_;
    int stride_;
    bool avx2_;
    std::vector<std::int8_t> bands_;
};

// The text of a level's value, written without the C locale's help.
std::string Decimal(double value, int decimals) {
    char text[32];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return error == std::errc() ? std::string(text, end) : std::string();
}

}  // namespace

int LevelCount(TLines Lines) {
    switch (Lines) {
        case TLines::Lightness: return kLightnessLevels;
        case TLines::Hue: return kHueLevels;
        case TLines::Chroma: return kChromaLevels;
        case TLines::None: break;
    }
    return 0;
}

double LevelValue(TLines Lines, int Level) {
    switch (Lines) {
        case TLines::Lightness: return kLightnessStep * (Level + 1);
        case TLines::Hue: return kHueStep * Level;
        case TLines::Chroma: return kChromaStep * (Level + 1);
        case TLines::None: break;
    }
    return 0;
}

namespace {

std::string MadeLevelText(TLines Lines, int Level) {
    const double value = LevelValue(Lines, Level);
    switch (Lines) {
        case TLines::Hue: return Decimal(value, 0) + "\u00B0";
        case TLines::Chroma: return Decimal(value, 2);
        default: return Decimal(value, 0);
    }
}

}  // namespace

std::string LevelText(TLines Lines, int Level) {
    // The levels' texts, asked for at every render with lines, written once.
    static const auto texts = [] {
        std::array<std::vector<std::string>, 4> made;  // by kind of line
        for (const TLines lines : {TLines::Lightness, TLines::Hue, TLines::Chroma})
            for (int level = 0; level < LevelCount(lines); ++level)
                made[static_cast<std::size_t>(lines)].push_back(MadeLevelText(lines, level));
        return made;
    }();
    const std::vector<std::string>& kind = texts[static_cast<std::size_t>(Lines)];
    if (Level >= 0 && static_cast<std::size_t>(Level) < kind.size()) return kind[static_cast<std::size_t>(Level)];
    return MadeLevelText(Lines, Level);
}

std::vector<std::int8_t> BandsOf(TLines Lines, const TLinePicture& Picture, TLineCode Code) {
    if (Lines == TLines::None || Picture.Width <= 0 || Picture.Height <= 0) return {};
    const BandBuffer buffer(Lines, Picture, Code);
    std::vector<std::int8_t> bands(static_cast<std::size_t>(Picture.Width) * Picture.Height);
    for (int y = 0; y < Picture.Height; ++y)
        std::copy_n(buffer.Row(y), Picture.Width, bands.begin() + static_cast<std::ptrdiff_t>(y) * Picture.Width);
    return bands;
}

namespace {

// The map of where the lines pass, from the picture's bands.
TLineMap CrossedMap(TLines Lines, const TLinePicture& Picture, const BandBuffer& buffer) {
    TLineMap map{Lines, Picture.Width, Picture.Height, {}};
    const int width = Picture.Width;
    map.Level.resize(static_cast<std::size_t>(width) * Picture.Height);
    std::vector<std::uint8_t> row(RoundUp(width));
    for (int y = 0; y < Picture.Height; ++y) {
        CrossRow(buffer.Avx2(), Lines, buffer.Row(y), buffer.Stride(), static_cast<int>(row.size()), row.data());
        std::copy_n(row.begin(), width, map.Level.begin() + static_cast<std::ptrdiff_t>(y) * width);
    }
    return map;
}

}  // namespace

TLineMap LinesOf(TLines Lines, const TLinePicture& Picture, TLineCode Code) {
    if (Lines == TLines::None || Picture.Width <= 0 || Picture.Height <= 0)
        return TLineMap{Lines, Picture.Width, Picture.Height, {}};
    const BandBuffer buffer(Lines, Picture, Code);
    return CrossedMap(Lines, Picture, buffer);
}

bool DarkLineOver(std::uint8_t R, std::uint8_t G, std::uint8_t B) { return LineShade().Dark(R, G, B); }

namespace {

// The positions of the non-zero entries of a row of the map, in order: eight entries at a
// time are passed over where none is set, as most are, and in a word with some set the next is
// found from its trailing zero bits rather than by trying each entry.
template <typename Visit>
void ForEachMarked(const std::uint8_t* entries, int count, Visit visit) {
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        std::uint64_t word;
        std::memcpy(&word, entries + x, sizeof word);
        if constexpr (std::endian::native == std::endian::little) {
            while (word) {
                const int byte = std::countr_zero(word) / 8;  // the first entry set
                visit(x + byte);
                word &= ~(std::uint64_t{0xFF} << (8 * byte));
            }
        } else {
            if (!word) continue;
            for (int i = x; i < x + 8; ++i)
                if (entries[i]) visit(i);
        }
    }
    for (; x < count; ++x)
        if (entries[x]) visit(x);
}

}  // namespace

void DrawLines(const TLineMap& Map, const std::function<std::uint8_t*(int)>& Row) {
    const LineShade shade;
    for (int y = 0; y < Map.Height; ++y) {
        std::uint8_t* row = nullptr;
        ForEachMarked(Map.Level.data() + static_cast<std::size_t>(y) * Map.Width, Map.Width, [&](int x) {
            if (!row) row = Row(y);
            std::uint8_t* pixel = row + 3 * x;
            std::memset(pixel, shade.Dark(pixel[2], pixel[1], pixel[0]) ? 0 : 255, 3);
        });
    }
}

struct TLinesOverRows::Bands {
    Bands(TLines Lines, const TLinePicture& Picture, TLineCode Code)
        : buffer(Lines, Picture, Code, BandBuffer::Unmade{}) {}

    // Rows of blocks First to Last's bands, ready: those no thread has begun are made here,
    // and while others are still being made, this thread makes rows of blocks further on that
    // no one has begun rather than wait idle.
    void Need(int First, int Last) {
        for (int j = First; j <= Last; ++j) TryToMake(j);
        for (int j = First; j <= Last; ++j)
            while (made[static_cast<std::size_t>(j)].load(std::memory_order_acquire) != kMade) {
                bool helped = false;
                for (int k = Last + 1; k < kRowBlocks && !helped; ++k) helped = TryToMake(k);
                if (!helped) {
#if defined(__x86_64__)
                    _mm_pause();
#endif
                }
            }
    }
    // Makes rows of blocks J unless some thread has begun them: whether it did.
    bool TryToMake(int J) {
        std::atomic<std::uint8_t>& state = made[static_cast<std::size_t>(J)];
        std::uint8_t unmade = kUnmade;
        if (state.load(std::memory_order_relaxed) != kUnmade ||
            !state.compare_exchange_strong(unmade, kMaking, std::memory_order_acquire))
            return false;
        buffer.AxisBlockRows(J, J + 1);
        state.store(kMade, std::memory_order_release);
        return true;
    }

    static constexpr std::uint8_t kUnmade = 0, kMaking = 1, kMade = 2;
    BandBuffer buffer;
    const LineShade shade;
    // On cache lines of their own, away from what the rows read: threads wait on the first, and
    // each row's thread says it has drawn the row in the second.
    alignas(64) std::array<std::atomic<std::uint8_t>, kRowBlocks> made{};
    alignas(64) std::array<std::atomic<bool>, 256> rowDrawn{};
};

TLinesOverRows::TLinesOverRows() = default;

void TLinesOverRows::Begin(TLines Lines, const TAxisColours& Axis, TLineCode Code) {
    Begin(Lines, std::optional<TAxisColours>(Axis), Code);
}

void TLinesOverRows::BeginPicture(TLines Lines, TLineCode Code) { Begin(Lines, std::nullopt, Code); }

void TLinesOverRows::PictureRows(const std::uint8_t* Bits, int Stride, const std::uint8_t* Inside, int First,
                                 int End) {
    if (begun_ && picture_) bands_->buffer.PixelRows(Bits, Stride, Inside, First, End);
}

void TLinesOverRows::Begin(TLines Lines, std::optional<TAxisColours> Axis, TLineCode Code) {
    picture_ = !Axis;
    lines_ = Lines;
    map_.Lines = Lines;
    map_.Width = map_.Height = 256;
    begun_ = Lines != TLines::None;
    if (!begun_) return;
    // Every row's entries and counts are written as it is drawn.
    map_.Level.resize(256 * 256);
    counts_.resize(static_cast<std::size_t>(256) * LevelCount(Lines));
    above_.assign(static_cast<std::size_t>(257) * LevelCount(Lines), 0);
    counted_ = 0;
    const TLinePicture picture{nullptr, 256, 256, 0, nullptr, Axis};
    if (bands_) {
        bands_->buffer.Reuse(Lines, picture, Code);
        for (std::atomic<std::uint8_t>& made : bands_->made) made.store(Bands::kUnmade, std::memory_order_relaxed);
        for (std::atomic<bool>& drawn : bands_->rowDrawn) drawn.store(false, std::memory_order_relaxed);
    } else {
        bands_ = std::make_unique<Bands>(Lines, picture, Code);
    }
}

TLinesOverRows::~TLinesOverRows() = default;

void TLinesOverRows::DrawRow(int Y, std::uint8_t* Bgr) {
    if (!begun_ || Y < 0 || Y >= 256) return;
    // A row's lines lie where its bands differ from those beside, above or below it: an axis
    // cut's are made here, a picture's were given.
    if (!picture_) bands_->Need(std::max(Y - 1, 0) / kBlock, std::min(Y + 1, 255) / kBlock);
    const BandBuffer& buffer = bands_->buffer;
    std::uint8_t* level = map_.Level.data() + static_cast<std::size_t>(Y) * 256;
    CrossRow(buffer.Avx2(), lines_, buffer.Row(Y), buffer.Stride(), 256, level);
    const int levels = LevelCount(lines_);
    // Counted here and stored once: the counts of rows other threads draw may share the cache
    // line.
    std::array<std::uint16_t, kHueLevels> count{};
    const LineShade shade = bands_->shade;
    ForEachMarked(level, 256, [&](int x) {
        std::uint8_t* pixel = Bgr + 3 * x;
        std::memset(pixel, shade.Dark(pixel[2], pixel[1], pixel[0]) ? 0 : 255, 3);
        if (level[x] <= levels) ++count[level[x] - 1];
    });
    std::copy_n(count.begin(), levels, counts_.begin() + static_cast<std::ptrdiff_t>(Y) * levels);
    bands_->rowDrawn[static_cast<std::size_t>(Y)].store(true, std::memory_order_release);
}

bool TLinesOverRows::Complete() const {
    return begun_ && std::all_of(bands_->rowDrawn.begin(), bands_->rowDrawn.end(),
                                 [](const std::atomic<bool>& drawn) { return drawn.load(std::memory_order_acquire); });
}

namespace {

// Above (rows + 1 rows of levels entries) filled in from row From to row To: each row's pixels
// of each level, those of the row before it and its Counts.
void AddUpRows(const std::vector<std::uint16_t>& Counts, int Levels, int From, int To,
               std::vector<std::uint32_t>& Above) {
    for (int y = From; y < To; ++y) {
        const std::uint32_t* before = Above.data() + static_cast<std::size_t>(y) * Levels;
        const std::uint16_t* count = Counts.data() + static_cast<std::size_t>(y) * Levels;
        std::uint32_t* after = Above.data() + static_cast<std::size_t>(y + 1) * Levels;
        for (int level = 0; level < Levels; ++level) after[level] = before[level] + count[level];
    }
}

}  // namespace

void TLinesOverRows::RowsShown(int Bottom) {
    // Still the cut begun, after its map is taken.
    Bottom = std::min(Bottom, 256);
    if (lines_ == TLines::None || Bottom <= counted_) return;
    AddUpRows(counts_, LevelCount(lines_), counted_, Bottom, above_);
    counted_ = Bottom;
}

const std::vector<std::uint32_t>& TLinesOverRows::PixelsAbove() {
    RowsShown(256);
    return above_;
}

TLineMap TLinesOverRows::TakeMap(TLineMap Spare) {
    begun_ = false;
    TLineMap map = std::move(map_);
    map_ = std::move(Spare);
    return map;
}

std::vector<TLineLabel> PlaceLineLabels(const TLineMap& Map, const std::vector<int>& Width, int Height) {
    const int levels = LevelCount(Map.Lines);
    std::vector<std::uint16_t> counts(static_cast<std::size_t>(Map.Height) * levels, 0);
    std::vector<std::uint32_t> above(static_cast<std::size_t>(Map.Height + 1) * levels, 0);
    for (int y = 0; y < Map.Height; ++y) {
        const std::uint8_t* row = Map.Level.data() + static_cast<std::size_t>(y) * Map.Width;
        std::uint16_t* count = counts.data() + static_cast<std::size_t>(y) * levels;
        ForEachMarked(row, Map.Width, [&](int x) {
            if (row[x] <= levels) ++count[row[x] - 1];
        });
    }
    AddUpRows(counts, levels, 0, Map.Height, above);
    return PlaceLineLabels(Map, counts, above, Width, Height);
}

namespace {

// One line's pixels in reading order, as a place among them that moves a pixel at a time,
// found from the map, the line's pixels in each row and in the rows above each.
class LineWalk {
public:
    LineWalk(const TLineMap& map, const std::uint16_t* counts, const std::uint32_t* above, int levels, int level)
        : map_(map), counts_(counts), above_(above), levels_(levels), level_(level),
          entry_(static_cast<std::uint8_t>(level + 1)) {}

    int Size() const { return static_cast<int>(Above(map_.Height)); }
    // At the line's pixel numbered N: in the last row with at most N of them above it.
    void Seek(int N) {
        int low = 0, high = map_.Height;  // Above(low) <= N < Above(high)
        while (high - low > 1) {
            const int middle = (low + high) / 2;
            (Above(middle) <= static_cast<std::uint32_t>(N) ? low : high) = middle;
        }
        y_ = low;
        N -= static_cast<int>(Above(y_));
        x_ = -1;
        for (++N; N > 0; --N) x_ = Find(x_ + 1, +1);
    }
    void Next() {
        x_ = x_ + 1 < map_.Width ? Find(x_ + 1, +1) : -1;
        while (x_ < 0) {
            do ++y_;
            while (Count(y_) == 0);
            x_ = Find(0, +1);
        }
    }
    void Previous() {
        x_ = x_ > 0 ? Find(x_ - 1, -1) : -1;
        while (x_ < 0) {
            do --y_;
            while (Count(y_) == 0);
            x_ = Find(map_.Width - 1, -1);
        }
    }
    int Index() const { return y_ * map_.Width + x_; }

private:
    int Count(int y) const { return counts_[static_cast<std::size_t>(y) * levels_ + level_]; }
    std::uint32_t Above(int y) const { return above_[static_cast<std::size_t>(y) * levels_ + level_]; }
    // The first of the line's pixels in row y_ from x on in the direction Step, or -1.
    int Find(int x, int step) const {
        const std::uint8_t* row = map_.Level.data() + static_cast<std::size_t>(y_) * map_.Width;
        const void* found = step > 0 ? std::memchr(row + x, entry_, static_cast<std::size_t>(map_.Width - x))
                                     : memrchr(row, entry_, static_cast<std::size_t>(x + 1));
        return found ? static_cast<int>(static_cast<const std::uint8_t*>(found) - row) : -1;
    }

    const TLineMap& map_;
    const std::uint16_t* counts_;
    const std::uint32_t* above_;
    int levels_, level_;
    std::uint8_t entry_;
    int y_ = 0, x_ = -1;
};

}  // namespace

std::vector<TLineLabel> PlaceLineLabels(const TLineMap& Map, const std::vector<std::uint16_t>& RowCounts,
                                        const std::vector<std::uint32_t>& Above, const std::vector<int>& Width,
                                        int Height) {
    const int levels = LevelCount(Map.Lines);
    struct Box {
        int left, top, right, bottom;
    };
    std::vector<Box> placed;
    std::vector<TLineLabel> labels;
    for (int level = 0; level < levels && level < static_cast<int>(Width.size()); ++level) {
        LineWalk up(Map, RowCounts.data(), Above.data(), levels, level);
        const int size = up.Size();
        if (size == 0) continue;
        const int w = Width[level];
        const auto fits = [&](int index) {
            const int x = index % Map.Width, y = index / Map.Width;
            const Box box{x - w / 2, y - Height / 2, x - w / 2 + w, y - Height / 2 + Height};
            if (box.left < 0 || box.top < 0 || box.right > Map.Width || box.bottom > Map.Height) return false;
            for (const Box& other : placed)
                if (box.left <= other.right && other.left <= box.right && box.top <= other.bottom &&
                    other.top <= box.bottom)
                    return false;
            placed.push_back(box);
            labels.push_back({level, box.left, box.top, w, Height});
            return true;
        };
        // From the line's middle outwards, a pixel on either side in turn.
        const int middle = size / 2;
        up.Seek(middle);
        LineWalk down = up;
        if (fits(up.Index())) continue;
        for (int step = 1; step <= middle + 1; ++step) {
            if (middle + step < size) {
                up.Next();
                if (fits(up.Index())) break;
            }
            if (middle - step >= 0) {
                down.Previous();
                if (fits(down.Index())) break;
            }
        }
    }
    return labels;
}
