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
#endif

}  // namespace

TCutMarks::TCutMarks() : pixels_(kSide * kSide, 0) {}

void TCutMarks::Clear() {
    // Only the rows the last marks used are cleared, not all 256.
    for (int y = 0; y < kSide; ++y)
        if (rowMarked_[y]) {
            std::fill_n(pixels_.begin() + y * kSide, kSide, 0);
            rowMarked_[y] = false;
        }
    empty_ = true;
    places_.clear();
    listed_ = true;
}

void TCutMarks::Find(const TPictureColours& Colours, const TPlane& Plane) {
    Clear();
    listed_ = false;
    std::uint32_t* const pixels = pixels_.data();
    if (const std::optional<TAxis> axis = AxisOf(Plane)) {
        // The table holds each colour's place on this cut already, row by row: each row's
        // counts are summed in it alone, and each place gets at most one colour of each of the
        // 5 values, so the sum of the held counts cannot wrap.
        const int reach = static_cast<int>(kNearPlane);
        const int low = std::max(0, Plane.Position - reach), high = std::min(255, Plane.Position + reach);
        bool any = false;
        for (int y = 0; y < kSide; ++y) {
            std::uint32_t* const row = pixels + y * kSide;
            bool marked = false;
            for (int value = low; value <= high; ++value)
                for (const std::uint32_t entry : Colours.PlacesInRow(*axis, value, y)) {
                    row[entry >> 16 & 0xFF] += entry & TPictureColours::kHeldPixels;
                    marked = true;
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
    if (RowMarked(Y)) MarkRow(pixels_.data() + static_cast<std::size_t>(Y) * kSide, Bgr, kSide);
}

const std::vector<TMarkedPlace>& TCutMarks::Places() const {
    if (!listed_) {
        places_.clear();
        for (int y = 0; y < kSide; ++y) {
            if (!rowMarked_[y]) continue;
            for (int x = 0; x < kSide; ++x)
                if (const std::uint32_t count = pixels_[y * kSide + x])
                    places_.push_back({static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), count});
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
    static const bool ssse3 = HasSsse3();  // the processor does not change while the program runs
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
