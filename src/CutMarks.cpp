#include "CutMarks.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define RGBCUT_MARK_ROW_SSSE3 1
#endif

namespace {

constexpr int kSide = 256;
// From this many pixels a mark is full.
constexpr std::uint32_t kFullPixels = 8192;

constexpr int StrengthOfDoublings(int Doublings) { return std::min(256, 90 + (256 - 90) * Doublings / 13); }

void MarkRowPlain(const std::uint32_t* Pixels, std::uint8_t* Bgr, int Width) {
    for (int x = 0; x < Width; ++x)
        if (Pixels[x] != 0) MarkPixel(Bgr[3 * x + 2], Bgr[3 * x + 1], Bgr[3 * x], MarkStrength(Pixels[x]));
}

#ifdef RGBCUT_MARK_ROW_SSSE3
using TMask = std::array<std::int8_t, 16>;
// Byte j of channel Channel's 16 values, from the 48 bytes of 16 pixels: from vector Part, or 0.
constexpr TMask ChannelOf(int Part, int Channel) {
    TMask mask{};
    for (int j = 0; j < 16; ++j) {
        const int at = 3 * j + Channel;
        mask[j] = static_cast<std::int8_t>(at / 16 == Part ? at % 16 : -128);
    }
    return mask;
}
// Byte i of vector Part of the 48 bytes: from channel Channel's 16 values, or 0.
constexpr TMask PartOf(int Part, int Channel) {
    TMask mask{};
    for (int i = 0; i < 16; ++i) {
        const int at = 16 * Part + i;
        mask[i] = static_cast<std::int8_t>(at % 3 == Channel ? at / 3 : -128);
    }
    return mask;
}
constexpr std::array<std::array<TMask, 3>, 3> kChannelOf{{{ChannelOf(0, 0), ChannelOf(0, 1), ChannelOf(0, 2)},
                                                          {ChannelOf(1, 0), ChannelOf(1, 1), ChannelOf(1, 2)},
                                                          {ChannelOf(2, 0), ChannelOf(2, 1), ChannelOf(2, 2)}}};
constexpr std::array<std::array<TMask, 3>, 3> kPartOf{{{PartOf(0, 0), PartOf(0, 1), PartOf(0, 2)},
                                                       {PartOf(1, 0), PartOf(1, 1), PartOf(1, 2)},
                                                       {PartOf(2, 0), PartOf(2, 1), PartOf(2, 2)}}};
// The strength by the bit width of the pixels (0 for none, 14 from kFullPixels), as the
// multiplier of a rounded high product (Strength / 256 in 1.15 fixed point; full as 32,767,
// which moves a channel all the way as well), low and high bytes.
constexpr std::array<std::uint8_t, 16> StrengthBytes(int Shift) {
    std::array<std::uint8_t, 16> bytes{};
    for (int width = 1; width < 16; ++width)
        bytes[width] = static_cast<std::uint8_t>(std::min(32767, 128 * StrengthOfDoublings(std::min(width - 1, 13))) >> Shift);
    return bytes;
}
constexpr std::array<std::uint8_t, 16> kStrengthLow = StrengthBytes(0), kStrengthHigh = StrengthBytes(8);

[[gnu::target("ssse3")]] inline __m128i Load(const void* at) {
    return _mm_loadu_si128(static_cast<const __m128i*>(at));
}

// The bit widths of 16 pixel counts, one a byte: held at kFullPixels, then the exponent of
// the count as a float, exact below 2^24.
[[gnu::target("ssse3")]] inline __m128i BitWidths(const std::uint32_t* Pixels) {
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi32(kFullPixels);
    __m128i exponent[4];
    for (int i = 0; i < 4; ++i) {
        const __m128i count = Load(Pixels + 4 * i);
        const __m128i below = _mm_cmpeq_epi32(_mm_srli_epi32(count, 13), zero);
        const __m128i held = _mm_or_si128(_mm_and_si128(below, count), _mm_andnot_si128(below, full));
        exponent[i] = _mm_srli_epi32(_mm_castps_si128(_mm_cvtepi32_ps(held)), 23);
    }
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(exponent[0], exponent[1]),
                                           _mm_packs_epi32(exponent[2], exponent[3]));
    return _mm_subs_epu8(bytes, _mm_set1_epi8(126));  // 0 stays 0; 2^d is 127 + d
}

// One channel of 16 pixels moved by its strength toward black or white. Toward is 0 over a light
// colour and 255 over a dark one: with the channel taken as 255 - c there it is the same move
// toward black, (c * S + 128) / 256 down, and back.
[[gnu::target("ssse3")]] inline __m128i Move(__m128i Channel, const __m128i (&Strength)[2], __m128i Toward) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i from = _mm_xor_si128(Channel, Toward);
    const __m128i by = _mm_packus_epi16(_mm_mulhrs_epi16(_mm_unpacklo_epi8(from, zero), Strength[0]),
                                        _mm_mulhrs_epi16(_mm_unpackhi_epi8(from, zero), Strength[1]));
    return _mm_xor_si128(_mm_sub_epi8(from, by), Toward);
}

// 255 over the pixels that MarkPixel finds dark, 0 over the light ones: the sign of the Rec. 709
// luma less 32,768, summed from the channels taken as signed (c - 128) in pairs.
[[gnu::target("ssse3")]] inline __m128i Toward(const __m128i (&Channel)[3]) {
    const __m128i sign = _mm_set1_epi8(-128), zero = _mm_setzero_si128();
    const __m128i r = _mm_xor_si128(Channel[2], sign), g = _mm_xor_si128(Channel[1], sign),
                  b = _mm_xor_si128(Channel[0], sign);
    const __m128i redGreen = _mm_set1_epi16(static_cast<short>(183 << 8 | 54)), blue = _mm_set1_epi16(19);
    __m128i dark[2];
    for (int half = 0; half < 2; ++half) {
        const __m128i rg = half == 0 ? _mm_unpacklo_epi8(r, g) : _mm_unpackhi_epi8(r, g);
        const __m128i bz = half == 0 ? _mm_unpacklo_epi8(b, zero) : _mm_unpackhi_epi8(b, zero);
        // Saturated, the sum keeps its sign.
        const __m128i luma = _mm_adds_epi16(_mm_maddubs_epi16(redGreen, rg), _mm_maddubs_epi16(blue, bz));
        dark[half] = _mm_srai_epi16(luma, 15);
    }
    return _mm_packs_epi16(dark[0], dark[1]);
}

[[gnu::target("ssse3")]] void MarkRowSsse3(const std::uint32_t* Pixels, std::uint8_t* Bgr, int Width) {
    const __m128i strengthLow = Load(kStrengthLow.data()), strengthHigh = Load(kStrengthHigh.data());
    int x = 0;
    for (; x + 16 <= Width; x += 16) {
        std::uint8_t* at = Bgr + 3 * x;
        const __m128i part[3] = {Load(at), Load(at + 16), Load(at + 32)};
        __m128i channel[3];
        for (int c = 0; c < 3; ++c)
            channel[c] = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(part[0], Load(kChannelOf[0][c].data())),
                                                   _mm_shuffle_epi8(part[1], Load(kChannelOf[1][c].data()))),
                                      _mm_shuffle_epi8(part[2], Load(kChannelOf[2][c].data())));
        const __m128i widths = BitWidths(Pixels + x);
        const __m128i low = _mm_shuffle_epi8(strengthLow, widths), high = _mm_shuffle_epi8(strengthHigh, widths);
        const __m128i strength[2] = {_mm_unpacklo_epi8(low, high), _mm_unpackhi_epi8(low, high)};
        const __m128i toward = Toward(channel);
        for (int c = 0; c < 3; ++c) channel[c] = Move(channel[c], strength, toward);
        for (int p = 0; p < 3; ++p) {
            const __m128i bytes = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(channel[0], Load(kPartOf[p][0].data())),
                                                            _mm_shuffle_epi8(channel[1], Load(kPartOf[p][1].data()))),
                                               _mm_shuffle_epi8(channel[2], Load(kPartOf[p][2].data())));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16 * p), bytes);
        }
    }
    MarkRowPlain(Pixels + x, Bgr + 3 * x, Width - x);
}

bool HasSsse3() { return __builtin_cpu_supports("ssse3"); }

// The same 32 pixels a step: each 128-bit lane holds 16 pixels, the low lane's as MarkRowSsse3
// takes them and the high lane's the next 16, so that its in-lane shuffles serve unchanged.
[[gnu::target("avx2")]] inline __m256i BothLanes(const void* at) {
    return _mm256_broadcastsi128_si256(Load(at));
}
[[gnu::target("avx2")]] inline __m256i Lanes(const std::uint8_t* low, const std::uint8_t* high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(Load(low)), Load(high), 1);
}

// BitWidths for 32 counts: pixels 0..15 in the low lane, 16..31 in the high one.
[[gnu::target("avx2")]] inline __m256i BitWidths(const __m256i (&Count)[4]) {
    const __m256i full = _mm256_set1_epi32(kFullPixels);
    __m256i exponent[4];
    for (int i = 0; i < 4; ++i)
        exponent[i] = _mm256_srli_epi32(_mm256_castps_si256(_mm256_cvtepi32_ps(_mm256_min_epu32(Count[i], full))), 23);
    // The packs work lane by lane: four pixels a word come out as 0-3, 8-11, 16-19, 24-27 in the
    // low lane and 4-7, 12-15, 20-23, 28-31 in the high one.
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(exponent[0], exponent[1]),
                                              _mm256_packs_epi32(exponent[2], exponent[3]));
    const __m256i inOrder = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    return _mm256_subs_epu8(inOrder, _mm256_set1_epi8(126));
}

[[gnu::target("avx2")]] inline __m256i Move(__m256i Channel, const __m256i (&Strength)[2], __m256i Toward) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i from = _mm256_xor_si256(Channel, Toward);
    const __m256i by = _mm256_packus_epi16(_mm256_mulhrs_epi16(_mm256_unpacklo_epi8(from, zero), Strength[0]),
                                           _mm256_mulhrs_epi16(_mm256_unpackhi_epi8(from, zero), Strength[1]));
    return _mm256_xor_si256(_mm256_sub_epi8(from, by), Toward);
}

[[gnu::target("avx2")]] inline __m256i Toward(const __m256i (&Channel)[3]) {
    const __m256i sign = _mm256_set1_epi8(-128), zero = _mm256_setzero_si256();
    const __m256i r = _mm256_xor_si256(Channel[2], sign), g = _mm256_xor_si256(Channel[1], sign),
                  b = _mm256_xor_si256(Channel[0], sign);
    const __m256i redGreen = _mm256_set1_epi16(static_cast<short>(183 << 8 | 54)), blue = _mm256_set1_epi16(19);
    __m256i dark[2];
    for (int half = 0; half < 2; ++half) {
        const __m256i rg = half == 0 ? _mm256_unpacklo_epi8(r, g) : _mm256_unpackhi_epi8(r, g);
        const __m256i bz = half == 0 ? _mm256_unpacklo_epi8(b, zero) : _mm256_unpackhi_epi8(b, zero);
        const __m256i luma = _mm256_adds_epi16(_mm256_maddubs_epi16(redGreen, rg), _mm256_maddubs_epi16(blue, bz));
        dark[half] = _mm256_srai_epi16(luma, 15);
    }
    return _mm256_packs_epi16(dark[0], dark[1]);
}

[[gnu::target("avx2")]] void MarkRowAvx2(const std::uint32_t* Pixels, std::uint8_t* Bgr, int Width) {
    const __m256i strengthLow = BothLanes(kStrengthLow.data()), strengthHigh = BothLanes(kStrengthHigh.data());
    int x = 0;
    for (; x + 32 <= Width; x += 32) {
        const __m256i count[4] = {
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Pixels + x)),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Pixels + x + 8)),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Pixels + x + 16)),
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Pixels + x + 24))};
        // A run with no marks is left as it is.
        const __m256i any = _mm256_or_si256(_mm256_or_si256(count[0], count[1]), _mm256_or_si256(count[2], count[3]));
        if (_mm256_testz_si256(any, any)) continue;
        std::uint8_t* at = Bgr + 3 * x;
        const __m256i part[3] = {Lanes(at, at + 48), Lanes(at + 16, at + 64), Lanes(at + 32, at + 80)};
        __m256i channel[3];
        for (int c = 0; c < 3; ++c)
            channel[c] = _mm256_or_si256(
                _mm256_or_si256(_mm256_shuffle_epi8(part[0], BothLanes(kChannelOf[0][c].data())),
                                _mm256_shuffle_epi8(part[1], BothLanes(kChannelOf[1][c].data()))),
                _mm256_shuffle_epi8(part[2], BothLanes(kChannelOf[2][c].data())));
        const __m256i widths = BitWidths(count);
        const __m256i low = _mm256_shuffle_epi8(strengthLow, widths), high = _mm256_shuffle_epi8(strengthHigh, widths);
        const __m256i strength[2] = {_mm256_unpacklo_epi8(low, high), _mm256_unpackhi_epi8(low, high)};
        const __m256i toward = Toward(channel);
        for (int c = 0; c < 3; ++c) channel[c] = Move(channel[c], strength, toward);
        for (int p = 0; p < 3; ++p) {
            const __m256i bytes = _mm256_or_si256(
                _mm256_or_si256(_mm256_shuffle_epi8(channel[0], BothLanes(kPartOf[p][0].data())),
                                _mm256_shuffle_epi8(channel[1], BothLanes(kPartOf[p][1].data()))),
                _mm256_shuffle_epi8(channel[2], BothLanes(kPartOf[p][2].data())));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16 * p), _mm256_castsi256_si128(bytes));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 48 + 16 * p), _mm256_extracti128_si256(bytes, 1));
        }
    }
    MarkRowSsse3(Pixels + x, Bgr + 3 * x, Width - x);
}

bool HasAvx2() { return __builtin_cpu_supports("avx2"); }
#endif

}  // namespace

TCutMarks::TCutMarks() : pixels_(kSide * kSide, 0) {}

void TCutMarks::Clear() {
    // Only the rows the last marks used are cleared, not all 256; an axis cut's were never held.
    const bool held = axisColours_ == nullptr;
    axisColours_ = nullptr;
    for (int y = 0; y < kSide; ++y)
        if (rowMarked_[y]) {
            if (held) std::fill_n(pixels_.begin() + y * kSide, kSide, 0);
            rowMarked_[y] = false;
        }
    empty_ = true;
    places_.clear();
    listed_ = true;
}

void TCutMarks::SumAxisRow(int Y, std::uint32_t* Row) const {
    // Each place gets at most one colour of each of the 5 values, so the sum of the held counts
    // cannot wrap.
    for (int value = low_; value <= high_; ++value)
        for (const std::uint32_t entry : axisColours_->PlacesInRow(axis_, value, Y))
            Row[entry >> 16 & 0xFF] += entry & TPictureColours::kHeldPixels;
}

void TCutMarks::Find(const TPictureColours& Colours, const TPlane& Plane) {
    Clear();
    listed_ = false;
    std::uint32_t* const pixels = pixels_.data();
    if (const std::optional<TAxis> axis = AxisOf(Plane)) {
        // The table holds each colour's place on this cut already, row by row: which rows have
        // any is told by where their runs start, and their counts wait until they are drawn.
        const int reach = static_cast<int>(kNearPlane);
        axisColours_ = &Colours;
        axis_ = *axis;
        low_ = std::max(0, Plane.Position - reach);
        high_ = std::min(255, Plane.Position + reach);
        bool any = false;
        for (int y = 0; y < kSide; ++y) {
            bool marked = false;
            for (int value = low_; value <= high_ && !marked; ++value) {
                const TPictureColours::TAxisPlaces row = Colours.PlacesInRow(*axis, value, y);
                marked = row.begin() != row.end();
            }
            rowMarked_[y] = marked;
            any |= marked;
        }
        empty_ = !any;
        return;
    }
    const auto mark = [&](int x, int y, std::uint32_t count) {
        std::uint32_t& sum = pixels[y * kSide + x];
        const std::uint32_t held = std::min(count, TPictureColours::kHeldPixels);
        sum = held > 0xFFFFFFFFu - sum ? 0xFFFFFFFFu : sum + held;  // held at the top, not wrapped
        rowMarked_[y] = true;
        empty_ = false;
    };
    // Any other plane: the pixel nearest to where the colour falls along the plane.
    const TCutMap map = CutMap(Plane);
    const auto dot = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    };
    const double acrossSquared = dot(map.Across, map.Across), downSquared = dot(map.Down, map.Down);
    Colours.VisitColoursNear(Plane, [&](const TColourCount& colour) {
        const TCubePoint p = CubePointOf(colour.Rgb);
        const std::array<double, 3> offset{p.R - map.Origin[0], p.G - map.Origin[1], p.B - map.Origin[2]};
        const double x = std::round(dot(offset, map.Across) / acrossSquared);
        const double y = std::round(dot(offset, map.Down) / downSquared);
        if (x < 0 || x >= kSide || y < 0 || y >= kSide || !CutColour(map, x, y)) return;
        mark(static_cast<int>(x), static_cast<int>(y), colour.Count);
    });
}

void TCutMarks::DrawRow(int Y, std::uint8_t* Bgr) const {
    if (!RowMarked(Y)) return;
    if (!axisColours_) return MarkRow(pixels_.data() + static_cast<std::size_t>(Y) * kSide, Bgr, kSide);
    // Summed into the caller's own stack, so that rows can be drawn on several threads at once.
    alignas(32) std::array<std::uint32_t, kSide> sums{};
    SumAxisRow(Y, sums.data());
    MarkRow(sums.data(), Bgr, kSide);
}

const std::vector<TMarkedPlace>& TCutMarks::Places() const {
    if (!listed_) {
        places_.clear();
        for (int y = 0; y < kSide; ++y) {
            if (!rowMarked_[y]) continue;
            const std::uint32_t* row = pixels_.data() + y * kSide;
            if (axisColours_) {
                SumAxisRow(y, rowSums_.data());
                row = rowSums_.data();
            }
            for (int x = 0; x < kSide; ++x)
                if (const std::uint32_t count = row[x])
                    places_.push_back({static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), count});
            if (axisColours_) rowSums_.fill(0);
        }
        listed_ = true;
    }
    return places_;
}

int MarkStrength(std::uint32_t Pixels) {
    if (Pixels == 0) return 0;
    // Whole doublings, so that a render marking thousands of places takes no logarithm.
    return StrengthOfDoublings(std::bit_width(Pixels) - 1);
}

void MarkPixel(std::uint8_t& R, std::uint8_t& G, std::uint8_t& B, int Strength) {
    // Rec. 709 luma on the encoded values: cheap, and near enough to tell light from dark.
    const bool light = 54 * R + 183 * G + 19 * B >= 128 * 256;
    const int target = light ? 0 : 255;
    for (std::uint8_t* channel : {&R, &G, &B})
        *channel = static_cast<std::uint8_t>(*channel + ((target - *channel) * Strength + (light ? -128 : 128)) / 256);
}

void MarkRow(const std::uint32_t* Pixels, std::uint8_t* Bgr, int Width) {
#ifdef RGBCUT_MARK_ROW_SSSE3
    // The processor does not change while the program runs.
    static const bool avx2 = HasAvx2(), ssse3 = HasSsse3();
    if (avx2) return MarkRowAvx2(Pixels, Bgr, Width);
    if (ssse3) return MarkRowSsse3(Pixels, Bgr, Width);
#endif
    MarkRowPlain(Pixels, Bgr, Width);
}

std::string PixelsOfPictureText(std::uint64_t Pixels, const std::string& PictureName) {
    const std::string plain = std::to_string(Pixels);
    std::string digits;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        if (i > 0 && (plain.size() - i) % 3 == 0) digits += ',';
        digits += plain[i];
    }
    return "- " + digits + (Pixels == 1 ? " pixel of " : " pixels of ") + PictureName;
}
