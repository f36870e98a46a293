#include "Colour.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <numbers>
#include <thread>

#include <sched.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace colour {

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

constexpr std::array<double, 3> Apply(const Matrix& m, double x, double y, double z) {
    return {m[0][0] * x + m[0][1] * y + m[0][2] * z, m[1][0] * x + m[1][1] * y + m[1][2] * z,
            m[2][0] * x + m[2][1] * y + m[2][2] * z};
}

// Linear-light sRGB to XYZ (D65): CSS Color 4, "Sample code for color conversions"
// (lin_sRGB_to_XYZ), derived from the sRGB primaries and the D65 white of IEC 61966-2-1 and
// given there as exact fractions.
constexpr Matrix kLinearSrgbToXyzD65 = {{
    {506752.0 / 1228815.0, 87881.0 / 245763.0, 12673.0 / 70218.0},
    {87098.0 / 409605.0, 175762.0 / 245763.0, 12673.0 / 175545.0},
    {7918.0 / 409605.0, 87881.0 / 737289.0, 1001167.0 / 1053270.0},
}};

// Bradford chromatic adaptation from D65 to D50: CSS Color 4, "Sample code for color
// conversions" (D65_to_D50), the Bradford cone matrix with the two whites below.
constexpr Matrix kBradfordD65ToD50 = {{
    {1.0479297925449969, 0.022946870601609652, -0.05019226628920524},
    {0.02962780877005599, 0.9904344267538799, -0.017073799063418826},
    {-0.009243040646204504, 0.015055191490298152, 0.7518742814281371},
}};

// The D50 white as CSS Color 4 takes it ("Predefined color spaces": x 0.3457, y 0.3585).
constexpr double kD50X = 0.3457 / 0.3585;
constexpr double kD50Z = (1.0 - 0.3457 - 0.3585) / 0.3585;

// CIELAB's constants as exact fractions: CSS Color 4, "Converting Lab or LCH colors" and its
// sample code (XYZ_to_Lab), after CIE 15:2004, 8.2.1 (216/24389 = (6/29)^3, 24389/27 = (29/3)^3).
constexpr double kLabEpsilon = 216.0 / 24389.0;
constexpr double kLabKappa = 24389.0 / 27.0;

// OKLab: Ottosson, "A perceptual color space for image processing" (2020), M1 (XYZ to LMS) and
// M2 (cube-rooted LMS to Lab), in the double-precision form of CSS Color 4's sample code
// (XYZ_to_OKLab), which maps the D65 white to a = b = 0 exactly.
constexpr Matrix kXyzD65ToLms = {{
    {0.8190224379967030, 0.3619062600528904, -0.1288737815209879},
    {0.0329836539323885, 0.9292868615863434, 0.0361446663506424},
    {0.0481771893596242, 0.2642395317527308, 0.6335478284694309},
}};
constexpr Matrix kLmsToOklab = {{
    {0.2104542683093140, 0.7936177747023054, -0.0040720430116193},
    {1.9779985324311684, -2.4285922420485799, 0.4505937096174110},
    {0.0259040424655478, 0.7827717124575296, -0.8086757549230774},
}};

// Machado, Oliveira and Fernandes, "A Physiologically-based Model for Simulation of Color
// Vision Deficiency", IEEE TVCG 15(6), 2009: the matrices of its supplementary table for
// severity 1.0, which act on linear-light RGB.
constexpr Matrix kProtanopia = {{
    {0.152286, 1.052583, -0.204868},
    {0.114503, 0.786281, 0.099216},
    {-0.003882, -0.048116, 1.051998},
}};
constexpr Matrix kDeuteranopia = {{
    {0.367322, 0.860646, -0.227968},
    {0.280085, 0.672501, 0.047413},
    {-0.011820, 0.042940, 0.968881},
}};
constexpr Matrix kTritanopia = {{
    {1.255528, -0.076749, -0.178779},
    {-0.078411, 0.930809, 0.147602},
    {0.004733, 0.691367, 0.303900},
}};

double Clip(double value) { return std::clamp(value, 0.0, 1.0); }

// A channel of a colour written with a fixed number of decimals, the trailing zeros (and a
// bare point) left off, and never "-0". Written without the C locale's help, so that the text
// is CSS whatever locale the program runs in.
std::string Number(double value, int decimals) {
    char text[64];
    auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    if (error != std::errc()) return "0";
    std::string written(text, end);
    if (written.find('.') != std::string::npos) {
        while (written.back() == '0') written.pop_back();
        if (written.back() == '.') written.pop_back();
    }
    if (written == "-0") written = "0";
    return written;
}

// A hue with two decimals, 359.996 written as 0 rather than 360.
std::string Hue(double degrees) {
    double rounded = std::round(degrees * 100.0) / 100.0;
    if (rounded >= 360.0) rounded -= 360.0;
    return Number(rounded, 2);
}

// A hue, or "none" where it is powerless: CSS Color 4 ("Powerless color components") makes
// the hue of an achromatic colour powerless, and a colour converted into a polar space gets a
// missing hue there. "none" says so in the text, so that a grey pasted into a gradient or
// color-mix() takes the other colour's hue instead of sweeping through red (hue 0); painted
// on its own, none is 0. A hue counts as powerless where the chroma it goes with, as written,
// is zero.
std::string HueOrNone(double degrees, bool powerless) { return powerless ? "none" : Hue(degrees); }

}  // namespace

// The sRGB transfer function of IEC 61966-2-1:1999 (5.2 and its inverse), as CSS Color 4 writes
// it ("The Predefined sRGB Color Space"): linear below 0.04045 encoded / 0.0031308 linear, a
// 2.4 power with offset 0.055 above. The sign is mirrored for values below zero, as CSS does.
double LinearFromSrgb(double encoded) {
    const double magnitude = std::abs(encoded);
    const double linear = magnitude <= 0.04045 ? magnitude / 12.92
                                               : std::pow((magnitude + 0.055) / 1.055, 2.4);
    return std::copysign(linear, encoded);
}

double SrgbFromLinear(double linear) {
    const double magnitude = std::abs(linear);
    const double encoded = magnitude <= 0.0031308 ? magnitude * 12.92
                                                  : 1.055 * std::pow(magnitude, 1.0 / 2.4) - 0.055;
    return std::copysign(encoded, linear);
}

const std::array<float, 256>& LinearTable() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> values{};
        for (int v = 0; v < 256; ++v) values[v] = static_cast<float>(LinearFromSrgb(v / 255.0));
        return values;
    }();
    return table;
}

Rgb Encoded(Srgb8 colour) { return {colour.r / 255.0, colour.g / 255.0, colour.b / 255.0}; }

Rgb Linear(Srgb8 colour) {
    return {LinearFromSrgb(colour.r / 255.0), LinearFromSrgb(colour.g / 255.0),
            LinearFromSrgb(colour.b / 255.0)};
}

Xyz XyzD65FromLinear(Rgb linear) {
    const auto [x, y, z] = Apply(kLinearSrgbToXyzD65, linear.r, linear.g, linear.b);
    return {x, y, z};
}

Xyz XyzD50FromXyzD65(Xyz d65) {
    const auto [x, y, z] = Apply(kBradfordD65ToD50, d65.x, d65.y, d65.z);
    return {x, y, z};
}

// CSS Color 4, sample code XYZ_to_Lab: XYZ scaled by the D50 white, the cube root above
// epsilon and a straight line below it, L = 116 f(Y) - 16, a = 500 (f(X) - f(Y)),
// b = 200 (f(Y) - f(Z)).
Lab CielabFromXyzD50(Xyz d50) {
    const auto f = [](double v) {
        return v > kLabEpsilon ? std::cbrt(v) : (kLabKappa * v + 16.0) / 116.0;
    };
    const double fx = f(d50.x / kD50X);
    const double fy = f(d50.y);
    const double fz = f(d50.z / kD50Z);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

// Ottosson 2020, "Converting from XYZ to Oklab": LMS = M1 XYZ, its cube root, Lab = M2 LMS'.
Lab OklabFromXyzD65(Xyz d65) {
    const auto [l, m, s] = Apply(kXyzD65ToLms, d65.x, d65.y, d65.z);
    const auto [L, a, b] = Apply(kLmsToOklab, std::cbrt(l), std::cbrt(m), std::cbrt(s));
    return {L, a, b};
}

// CSS Color 4, sample code Lab_to_LCH / OKLab_to_OKLCH: chroma the length of (a, b), hue its
// angle in degrees, from 0 to under 360.
Lch PolarFromLab(Lab lab) {
    double hue = std::atan2(lab.b, lab.a) * 180.0 / std::numbers::pi;
    if (hue < 0) hue += 360.0;
    if (hue >= 360.0) hue -= 360.0;
    return {lab.l, std::hypot(lab.a, lab.b), hue};
}

// CSS Color 4, "Converting sRGB Colors to HSL" (rgbToHsl): lightness the mean of the largest
// and smallest channel, saturation their difference over the lightness's distance from the
// nearer end, the hue from the largest channel's sector. An achromatic colour's hue is 0 here.
Hsl HslFromSrgb(Rgb encoded) {
    const double max = std::max({encoded.r, encoded.g, encoded.b});
    const double min = std::min({encoded.r, encoded.g, encoded.b});
    const double lightness = (max + min) / 2.0;
    const double d = max - min;
    double hue = 0;
    double saturation = 0;
    if (d != 0) {
        saturation = (lightness == 0 || lightness == 1)
                         ? 0
                         : (max - lightness) / std::min(lightness, 1.0 - lightness);
        if (max == encoded.r)
            hue = (encoded.g - encoded.b) / d + (encoded.g < encoded.b ? 6 : 0);
        else if (max == encoded.g)
            hue = (encoded.b - encoded.r) / d + 2;
        else
            hue = (encoded.r - encoded.g) / d + 4;
        hue *= 60;
        if (hue >= 360) hue -= 360;
    }
    return {hue, saturation * 100.0, lightness * 100.0};
}

// CSS Color 4, "Converting sRGB Colors to HWB" (rgbToHwb): HSL's hue, whiteness the smallest
// channel, blackness one less the largest.
Hwb HwbFromSrgb(Rgb encoded) {
    const double max = std::max({encoded.r, encoded.g, encoded.b});
    const double min = std::min({encoded.r, encoded.g, encoded.b});
    return {HslFromSrgb(encoded).h, min * 100.0, (1.0 - max) * 100.0};
}

Lab CielabFromSrgb(Rgb encoded) {
    const Rgb linear{LinearFromSrgb(encoded.r), LinearFromSrgb(encoded.g),
                     LinearFromSrgb(encoded.b)};
    return CielabFromXyzD50(XyzD50FromXyzD65(XyzD65FromLinear(linear)));
}

Lch CielchFromSrgb(Rgb encoded) { return PolarFromLab(CielabFromSrgb(encoded)); }

Lab OklabFromSrgb(Rgb encoded) {
    const Rgb linear{LinearFromSrgb(encoded.r), LinearFromSrgb(encoded.g),
                     LinearFromSrgb(encoded.b)};
    return OklabFromXyzD65(XyzD65FromLinear(linear));
}

Lch OklchFromSrgb(Rgb encoded) { return PolarFromLab(OklabFromSrgb(encoded)); }

// CIE Y of the sRGB primaries: the middle row of the matrix above (WCAG 2's relative
// luminance rounds it to 0.2126, 0.7152, 0.0722).
double RelativeLuminance(Rgb linear) {
    return kLinearSrgbToXyzD65[1][0] * linear.r + kLinearSrgbToXyzD65[1][1] * linear.g +
           kLinearSrgbToXyzD65[1][2] * linear.b;
}

Rgb SimulateLinear(Vision vision, Rgb linear) {
    const Matrix* matrix = nullptr;
    switch (vision) {
        case Vision::Normal:
            return linear;
        case Vision::Protanopia:
            matrix = &kProtanopia;
            break;
        case Vision::Deuteranopia:
            matrix = &kDeuteranopia;
            break;
        case Vision::Tritanopia:
            matrix = &kTritanopia;
            break;
        case Vision::Achromatopsia: {
            // No cone colour at all: what is left is the colour's luminance, as a grey.
            const double grey = Clip(RelativeLuminance(linear));
            return {grey, grey, grey};
        }
    }
    const auto [r, g, b] = Apply(*matrix, linear.r, linear.g, linear.b);
    return {Clip(r), Clip(g), Clip(b)};
}

namespace {

// What the pixel pass needs of one vision: the matrix acting on linear light, in single
// precision (for achromatopsia each row is the luminance row, which makes the grey).
struct SimulationMatrix {
    float m[3][3];
};

SimulationMatrix MatrixOf(Vision vision) {
    const Matrix* matrix = vision == Vision::Protanopia     ? &kProtanopia
                           : vision == Vision::Deuteranopia ? &kDeuteranopia
                           : vision == Vision::Tritanopia   ? &kTritanopia
                                                            : nullptr;
    SimulationMatrix single{};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            single.m[row][column] = static_cast<float>(
                matrix ? (*matrix)[row][column]
                       : vision == Vision::Achromatopsia ? kLinearSrgbToXyzD65[1][column]
                                                         : row == column ? 1.0 : 0.0);
    return single;
}

// Linear light back to the nearest 8-bit code without a power. A clipped channel v is taken in
// fixed point, f = v * 2^24 truncated (exact to 2^-24, a thousandth of the narrowest code). Code
// k begins where the encoded value reaches (k - 0.5) / 255, at the rise R[k] in linear light.
// The fixed-point values are cut into buckets of 2^12, each narrower than the narrowest code
// (near black, where 1 / 255 of encoded value is 1 / 3295 of linear light, 5092 steps), so that a
// bucket holds at most one code's beginning. One 32-bit entry a bucket gives the code at the
// bucket's start (low 8 bits) and where in the bucket the next code begins (the bits above;
// kBucketSize where none does): one look-up and one comparison a channel.
constexpr int kFixedBits = 24;
constexpr int kBucketBits = 12;
constexpr std::int32_t kBucketSize = 1 << kBucketBits;
constexpr int kBuckets = 1 << (kFixedBits - kBucketBits);
constexpr float kFixedScale = static_cast<float>(1 << kFixedBits);

const std::array<std::int32_t, kBuckets + 1>& Encoding() {
    static const std::array<std::int32_t, kBuckets + 1> entries = [] {
        // rise[k]: the first fixed-point value given code k (rise[256] is past every value).
        std::array<std::int64_t, 257> rise{};
        for (int k = 1; k < 256; ++k)
            rise[k] = static_cast<std::int64_t>(std::ceil(LinearFromSrgb((k - 0.5) / 255.0) * kFixedScale));
        rise[256] = std::int64_t{1} << 40;
        std::array<std::int32_t, kBuckets + 1> t{};
        int code = 0;
        for (int bucket = 0; bucket <= kBuckets; ++bucket) {
            const std::int64_t start = static_cast<std::int64_t>(bucket) << kBucketBits;
            while (code < 255 && rise[code + 1] <= start) ++code;
            const std::int64_t next = rise[code + 1] - start;
            t[bucket] = code | static_cast<std::int32_t>(std::min<std::int64_t>(next, kBucketSize) << 8);
        }
        return t;
    }();
    return entries;
}

// One channel, clipped to 0-1 and encoded.
inline std::uint8_t Encode(float v, const std::int32_t* entries) {
    v = std::min(std::max(v, 0.0F), 1.0F);
    const auto f = static_cast<std::int32_t>(v * kFixedScale);
    const std::int32_t entry = entries[f >> kBucketBits];
    return static_cast<std::uint8_t>((entry & 0xFF) + ((f & (kBucketSize - 1)) >= (entry >> 8) ? 1 : 0));
}

// One pixel (bytes blue, green, red): its channels' linear light, the matrix (plain multiplies
// and adds in a fixed order, no fused multiply-add, so that every path gives the same codes),
// clipped and encoded.
inline void SimulatePixel(const SimulationMatrix& m, const float* linear, const std::int32_t* entries,
                          const std::uint8_t* from, std::uint8_t* to) {
    const float b = linear[from[0]], g = linear[from[1]], r = linear[from[2]];
    const float seenR = m.m[0][0] * r + m.m[0][1] * g + m.m[0][2] * b;
    const float seenG = m.m[1][0] * r + m.m[1][1] * g + m.m[1][2] * b;
    const float seenB = m.m[2][0] * r + m.m[2][1] * g + m.m[2][2] * b;
    to[0] = Encode(seenB, entries);
    to[1] = Encode(seenG, entries);
    to[2] = Encode(seenR, entries);
}

void SimulatePixelsBaseline(const SimulationMatrix& m, const std::uint8_t* from, std::uint8_t* to,
                            std::size_t count) {
    const float* linear = LinearTable().data();
    const std::int32_t* entries = Encoding().data();
    for (std::size_t i = 0; i < count; ++i) SimulatePixel(m, linear, entries, from + 3 * i, to + 3 * i);
}

#if defined(__x86_64__)
// Which bytes of a 128-bit half holding four pixels (channel c of pixel p at byte 3p + c) make
// channel c of each of its four 32-bit lanes.
[[gnu::target("avx2")]] inline __m256i ChannelBytes(char c) {
    return _mm256_setr_epi8(c, -1, -1, -1, char(3 + c), -1, -1, -1, char(6 + c), -1, -1, -1, char(9 + c), -1, -1, -1,
                            c, -1, -1, -1, char(3 + c), -1, -1, -1, char(6 + c), -1, -1, -1, char(9 + c), -1, -1, -1);
}

// A row of the matrix applied to eight pixels, as SimulatePixel does it lane by lane.
[[gnu::target("avx2")]] inline __m256 SeenChannel(const SimulationMatrix& m, int row, __m256 r, __m256 g,
                                                  __m256 b) {
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(m.m[row][0]), r),
                                       _mm256_mul_ps(_mm256_set1_ps(m.m[row][1]), g)),
                         _mm256_mul_ps(_mm256_set1_ps(m.m[row][2]), b));
}

// Encode for eight channels at once: codes in 32-bit lanes.
[[gnu::target("avx2")]] inline __m256i Encode8(__m256 v, const std::int32_t* entries) {
    v = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(1.0F));
    const __m256i f = _mm256_cvttps_epi32(_mm256_mul_ps(v, _mm256_set1_ps(kFixedScale)));
    const __m256i entry = _mm256_i32gather_epi32(entries, _mm256_srli_epi32(f, kBucketBits), 4);
    // Past the next code's beginning: the comparison's all-ones (-1) subtracted adds one.
    const __m256i past = _mm256_cmpgt_epi32(_mm256_and_si256(f, _mm256_set1_epi32(kBucketSize - 1)),
                                            _mm256_sub_epi32(_mm256_srli_epi32(entry, 8), _mm256_set1_epi32(1)));
    return _mm256_sub_epi32(_mm256_and_si256(entry, _mm256_set1_epi32(0xFF)), past);
}

// Eight pixels at a time: their 24 bytes split into three vectors of channels with byte
// shuffles, the linear values and the encoding entries gathered, the same float operations as
// SimulatePixel lane by lane, and the codes shuffled back into 24 bytes.
[[gnu::target("avx2")]] void SimulatePixelsAvx2(const SimulationMatrix& m, const std::uint8_t* from,
                                                std::uint8_t* to, std::size_t count) {
    const float* linear = LinearTable().data();
    const std::int32_t* entries = Encoding().data();
    const __m256i blueBytes = ChannelBytes(0), greenBytes = ChannelBytes(1), redBytes = ChannelBytes(2);
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                          0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    // Rows all alike (the luminance row of achromatopsia) give one code for all three channels:
    // encoded once.
    bool grey = true;
    for (int row = 1; row < 3; ++row)
        for (int column = 0; column < 3; ++column) grey = grey && m.m[row][column] == m.m[0][column];
    std::size_t i = 0;
    // The loads read 28 bytes from a group's start (4 past its 24): stop where they would pass the end.
    for (; 3 * i + 28 <= 3 * count; i += 8) {
        const std::uint8_t* p = from + 3 * i;
        const __m256i bytes =
            _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12)), 1);
        const __m256 b = _mm256_i32gather_ps(linear, _mm256_shuffle_epi8(bytes, blueBytes), 4);
        const __m256 g = _mm256_i32gather_ps(linear, _mm256_shuffle_epi8(bytes, greenBytes), 4);
        const __m256 r = _mm256_i32gather_ps(linear, _mm256_shuffle_epi8(bytes, redBytes), 4);
        __m256i codes;
        if (grey) {
            const __m256i code = Encode8(SeenChannel(m, 0, r, g, b), entries);
            codes = _mm256_mullo_epi32(code, _mm256_set1_epi32(0x010101));
        } else {
            codes = _mm256_or_si256(_mm256_or_si256(Encode8(SeenChannel(m, 2, r, g, b), entries),
                                                    _mm256_slli_epi32(Encode8(SeenChannel(m, 1, r, g, b), entries), 8)),
                                    _mm256_slli_epi32(Encode8(SeenChannel(m, 0, r, g, b), entries), 16));
        }
        const __m256i packed = _mm256_shuffle_epi8(codes, pack);
        // The first half as 16 bytes (its last 4 are written again just after), the second as
        // 8 and 4, so that nothing past the group is written (the next group may still be unread).
        std::uint8_t* q = to + 3 * i;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(q), _mm256_castsi256_si128(packed));
        const __m128i second = _mm256_extracti128_si256(packed, 1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(q + 12), second);
        _mm_storeu_si32(q + 20, _mm_srli_si128(second, 8));
    }
    for (; i < count; ++i) SimulatePixel(m, linear, entries, from + 3 * i, to + 3 * i);
}
bool HasAvx2() { return __builtin_cpu_supports("avx2"); }
#else
void SimulatePixelsAvx2(const SimulationMatrix& m, const std::uint8_t* from, std::uint8_t* to,
                        std::size_t count) {
    SimulatePixelsBaseline(m, from, to, count);
}
bool HasAvx2() { return false; }
#endif

}  // namespace

void SimulatePixels(Vision vision, const std::uint8_t* From, std::uint8_t* To, std::size_t Count) {
    if (vision == Vision::Normal) {
        if (From != To) std::copy(From, From + 3 * Count, To);
        return;
    }
    static const bool avx2 = HasAvx2();  // the processor does not change while the program runs
    const SimulationMatrix m = MatrixOf(vision);
    if (avx2)
        SimulatePixelsAvx2(m, From, To, Count);
    else
        SimulatePixelsBaseline(m, From, To, Count);
}

namespace {

// A few threads, started at the first picture and kept, that share out the rows of one job at
// a time with the caller. Rows are handed out in chunks from one counter, so that a thread woken
// late only finds less to do, and the caller alone finishes the job when none wakes at all. A
// thread done with a job watches for the next one for a moment before it sleeps: renders come
// in bursts (a drag, the wheel), and waking a sleeping thread takes longer than a render.
class RowWorkers {
public:
    static RowWorkers& Instance() {
        static RowWorkers workers;
        return workers;
    }
    unsigned Participants() const { return static_cast<unsigned>(threads_.size()) + 1; }

    // Calls Work(begin, end) over rows 0 to Rows - 1 in chunks, and returns when every chunk is done
    // and no thread still holds Work.
    void Run(std::size_t Rows, const std::function<void(std::size_t, std::size_t)>& Work) {
        const std::lock_guard<std::mutex> one(run_);  // one job at a time, whoever asks
        bool sleepers = false;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            job_ = &Work;
            rows_ = Rows;
            chunk_ = std::max<std::size_t>(1, Rows / (4 * Participants()));
            next_.store(0, std::memory_order_relaxed);
            generation_.fetch_add(1, std::memory_order_release);
            sleepers = sleepers_ > 0;
        }
        if (sleepers) wake_.notify_all();
        Share();
        // The last chunks may still be under way on other threads: short, so waited for awake.
        for (;;) {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                if (busy_ == 0) {
                    job_ = nullptr;
                    return;
                }
            }
            std::this_thread::yield();
        }
    }

    RowWorkers(const RowWorkers&) = delete;
    RowWorkers& operator=(const RowWorkers&) = delete;
    ~RowWorkers() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
            generation_.fetch_add(1, std::memory_order_release);
        }
        wake_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }

private:
    RowWorkers() {
        // The cores this process may run on (not all the machine's: a thread more than those only
        // takes turns with the caller). With fewer than four the threads only fight over them;
        // beyond eight, the rows they would take are too few.
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        const int cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 1;
        const unsigned extra = cores < 4 ? 0 : static_cast<unsigned>(std::min(cores, 8)) - 1;
        for (unsigned i = 0; i < extra; ++i) threads_.emplace_back([this] { Serve(); });
    }

    // Takes chunks of the current job until none is left.
    void Share() {
        for (;;) {
            const std::size_t begin = next_.fetch_add(chunk_, std::memory_order_relaxed);
            if (begin >= rows_) return;
            (*job_)(begin, std::min(begin + chunk_, rows_));
        }
    }

    // Waits up to a millisecond, awake, for a job after the one served.
    void Watch(std::uint64_t served) const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
        while (generation_.load(std::memory_order_acquire) == served) {
            for (int i = 0; i < 64; ++i) Pause();
            if (std::chrono::steady_clock::now() > until) return;
        }
    }

    static void Pause() {
#if defined(__x86_64__)
        _mm_pause();
#else
        std::this_thread::yield();
#endif
    }

    void Serve() {
        std::uint64_t served = 0;
        for (;;) {
            Watch(served);
            std::unique_lock<std::mutex> lock(mutex_);
            ++sleepers_;
            wake_.wait(lock, [&] { return stop_ || generation_.load(std::memory_order_relaxed) != served; });
            --sleepers_;
            if (stop_) return;
            served = generation_.load(std::memory_order_relaxed);
            if (job_ == nullptr) continue;  // a job finished before this thread came to it
            ++busy_;
            lock.unlock();
            Share();
            lock.lock();
            --busy_;
        }
    }

    std::mutex run_;
    std::mutex mutex_;
    std::condition_variable wake_;
    const std::function<void(std::size_t, std::size_t)>* job_ = nullptr;
    std::size_t rows_ = 0, chunk_ = 1;
    std::atomic<std::size_t> next_{0};
    std::atomic<std::uint64_t> generation_{0};
    int busy_ = 0;
    int sleepers_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

// Fewer pixels than this are simulated on the caller alone: waking threads would cost more.
constexpr std::size_t kSharedPixels = 16384;

}  // namespace

unsigned SimulationThreads() { return RowWorkers::Instance().Participants(); }

void SimulateRows(Vision vision, const std::uint8_t* From, std::size_t FromStride, std::uint8_t* To,
                  std::size_t ToStride, std::size_t Width, std::size_t Rows) {
    const auto rows = [=](std::size_t begin, std::size_t end) {
        for (std::size_t y = begin; y < end; ++y) SimulatePixels(vision, From + y * FromStride, To + y * ToStride, Width);
    };
    if (Width * Rows < kSharedPixels || Rows < 2)
        rows(0, Rows);
    else
        RowWorkers::Instance().Run(Rows, rows);
}

Srgb8 Simulate(Vision vision, Srgb8 colour) {
    std::uint8_t pixel[3] = {colour.b, colour.g, colour.r};
    SimulatePixels(vision, pixel, pixel, 1);
    return {pixel[2], pixel[1], pixel[0]};
}

const char* VisionName(Vision vision) {
    switch (vision) {
        case Vision::Protanopia: return "protanopia";
        case Vision::Deuteranopia: return "deuteranopia";
        case Vision::Tritanopia: return "tritanopia";
        case Vision::Achromatopsia: return "achromatopsia";
        case Vision::Normal: break;
    }
    return "normal";
}

const char* VisionCaption(Vision vision) {
    switch (vision) {
        case Vision::Protanopia: return "Protanopia";
        case Vision::Deuteranopia: return "Deuteranopia";
        case Vision::Tritanopia: return "Tritanopia";
        case Vision::Achromatopsia: return "Achromatopsia";
        case Vision::Normal: break;
    }
    return "Normal";
}

std::string CssHex(Srgb8 colour) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.r, colour.g, colour.b);
    return text;
}

std::string CssRgb(Srgb8 colour) {
    return "rgb(" + std::to_string(colour.r) + " " + std::to_string(colour.g) + " " +
           std::to_string(colour.b) + ")";
}

// Percentages and degrees with two decimals: finer than an 8-bit step (0.39%) and the
// degree's hundredth, which is as far as a hue is worth reading.
std::string CssHsl(Srgb8 colour) {
    const Hsl hsl = HslFromSrgb(Encoded(colour));
    return "hsl(" + HueOrNone(hsl.h, std::round(hsl.s * 100.0) == 0) + " " + Number(hsl.s, 2) +
           "% " + Number(hsl.l, 2) + "%)";
}

// In HWB the hue is powerless where whiteness and blackness together leave no colour.
std::string CssHwb(Srgb8 colour) {
    const Hwb hwb = HwbFromSrgb(Encoded(colour));
    return "hwb(" + HueOrNone(hwb.h, std::round((100.0 - hwb.w - hwb.b) * 100.0) <= 0) + " " +
           Number(hwb.w, 2) + "% " + Number(hwb.b, 2) + "%)";
}

// CIELAB's L as a percentage (100% is L = 100), a and b as numbers, each with two decimals.
std::string CssLab(Srgb8 colour) {
    const Lab lab = CielabFromSrgb(Encoded(colour));
    return "lab(" + Number(lab.l, 2) + "% " + Number(lab.a, 2) + " " + Number(lab.b, 2) + ")";
}

std::string CssLch(Srgb8 colour) {
    const Lch lch = CielchFromSrgb(Encoded(colour));
    return "lch(" + Number(lch.l, 2) + "% " + Number(lch.c, 2) + " " +
           HueOrNone(lch.h, std::round(lch.c * 100.0) == 0) + ")";
}

// OKLab's L as a percentage too (100% is L = 1): with two decimals it keeps four of the
// number, and lab() and oklab() then read alike, where 0.52 beside 46.28 invites a slip of a
// factor of 100. a, b and chroma span about 0.4, so three decimals give them the resolution
// the two give CIELAB's, whose axes span about a hundred.
std::string CssOklab(Srgb8 colour) {
    const Lab lab = OklabFromSrgb(Encoded(colour));
    return "oklab(" + Number(lab.l * 100.0, 2) + "% " + Number(lab.a, 3) + " " +
           Number(lab.b, 3) + ")";
}

std::string CssOklch(Srgb8 colour) {
    const Lch lch = OklchFromSrgb(Encoded(colour));
    return "oklch(" + Number(lch.l * 100.0, 2) + "% " + Number(lch.c, 3) + " " +
           HueOrNone(lch.h, std::round(lch.c * 1000.0) == 0) + ")";
}

std::vector<std::string> CssNotations(Srgb8 colour) {
    return {CssHex(colour), CssRgb(colour),   CssHsl(colour),   CssHwb(colour),
            CssLab(colour), CssLch(colour), CssOklab(colour), CssOklch(colour)};
}

namespace {

constexpr const char kNotAColour[] = "not a colour (give #RGB, #RRGGBB, rgb(...) or R,G,B)";

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Built by appending into one string: GCC 12 at -O3 warns (-Wrestrict, wrongly) about the
// temporaries of "\"" + std::string(text) + "\"".
std::string Quoted(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    quoted += text;
    quoted += '"';
    return quoted;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(Trimmed(text.substr(start, end - start)));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsSpace(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !IsSpace(text[i])) ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

int HexDigit(char c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct Channel {
    std::uint8_t value = 0;
    bool percentage = false;
    std::string problem;
};

// An integer from 0 to 255, or a percentage from 0% to 100% (255 times it, rounded, as CSS
// takes it).
Channel ParseChannel(std::string_view token) {
    Channel channel;
    if (token.empty()) {
        channel.problem = "a value is missing";
        return channel;
    }
    if (token.back() == '%') {
        channel.percentage = true;
        const std::string_view number = token.substr(0, token.size() - 1);
        const bool digitsAndOnePoint =
            !number.empty() && std::count(number.begin(), number.end(), '.') <= 1 &&
            std::any_of(number.begin(), number.end(), IsDigit) &&
            std::all_of(number.begin(), number.end(), [](char c) { return IsDigit(c) || c == '.'; });
        double percent = 0;
        if (!digitsAndOnePoint ||
            std::from_chars(number.data(), number.data() + number.size(), percent).ptr !=
                number.data() + number.size()) {
            channel.problem = Quoted(token) + " is not a percentage";
        } else if (percent > 100.0) {
            channel.problem = Quoted(token) + " is out of range 0%-100%";
        } else {
            channel.value = static_cast<std::uint8_t>(std::lround(percent * 255.0 / 100.0));
        }
        return channel;
    }
    long long integer = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), integer);
    if (error == std::errc::result_out_of_range ||
        (error == std::errc() && end == token.data() + token.size() &&
         (integer < 0 || integer > 255))) {
        channel.problem = Quoted(token) + " is out of range 0-255";
    } else if (error != std::errc() || end != token.data() + token.size()) {
        channel.problem = Quoted(token) + " is not an integer 0-255 or a percentage";
    } else {
        channel.value = static_cast<std::uint8_t>(integer);
    }
    return channel;
}

ParsedColour Problem(std::string problem) { return {std::nullopt, std::move(problem)}; }

ParsedColour ParseHex(std::string_view digits) {
    if (digits.size() != 3 && digits.size() != 6)
        return Problem("a hex colour has 3 or 6 digits, not " + std::to_string(digits.size()));
    for (char c : digits)
        if (HexDigit(c) < 0) return Problem(Quoted(std::string_view(&c, 1)) + " is not a hex digit");
    const auto channel = [&](int i) {
        return digits.size() == 3
                   ? static_cast<std::uint8_t>(HexDigit(digits[i]) * 17)
                   : static_cast<std::uint8_t>(HexDigit(digits[2 * i]) * 16 +
                                               HexDigit(digits[2 * i + 1]));
    };
    return {Srgb8{channel(0), channel(1), channel(2)}, {}};
}

// Three values, each an integer or a percentage; in CSS's comma syntax all of one kind.
ParsedColour ParseChannels(const std::vector<std::string_view>& tokens, bool sameKind,
                           const std::string& what) {
    if (tokens.size() != 3)
        return Problem(what + " takes three values, not " + std::to_string(tokens.size()));
    std::array<Channel, 3> channels;
    for (int i = 0; i < 3; ++i) {
        channels[i] = ParseChannel(tokens[i]);
        if (!channels[i].problem.empty()) return Problem(channels[i].problem);
    }
    if (sameKind && (channels[0].percentage != channels[1].percentage ||
                     channels[0].percentage != channels[2].percentage))
        return Problem("with commas the values are all integers or all percentages");
    return {Srgb8{channels[0].value, channels[1].value, channels[2].value}, {}};
}

bool StartsWithRgb(std::string_view text) {
    if (text.size() < 4) return false;
    std::string name(text.substr(0, 3));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return name == "rgb" && text[3] == '(';
}

}  // namespace

ParsedColour ParseColour(std::string_view text) {
    text = Trimmed(text);
    if (!text.empty() && text.front() == '#') return ParseHex(text.substr(1));
    if (StartsWithRgb(text)) {
        if (text.back() != ')') return Problem("rgb( is not closed with \")\"");
        const std::string_view inside = text.substr(4, text.size() - 5);
        if (inside.find('/') != std::string_view::npos)
            return Problem("an alpha value is not taken");
        if (inside.find(',') != std::string_view::npos)
            return ParseChannels(Split(inside, ','), true, "rgb()");
        return ParseChannels(Words(inside), false, "rgb()");
    }
    if (!text.empty() && IsDigit(text.front()) && text.find(',') != std::string_view::npos) {
        std::vector<std::string_view> tokens = Split(text, ',');
        for (std::string_view token : tokens)
            if (!token.empty() && token.back() == '%')
                return Problem("R,G,B takes integers 0-255; percentages go in rgb()");
        return ParseChannels(tokens, true, "R,G,B");
    }
    return Problem(kNotAColour);
}

}  // namespace colour
