#include "Colour.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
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

#endif

// Encode for eight channels at once, without a table: the encoded value worked out by a
// polynomial and rounded, exact wherever it is clearly away from the middle between two codes.
// A clipped channel is taken in fixed point as Encode takes it, f = v * 2^24 truncated; f as a
// float (exact) is m * 2^(e - 127) with m in [1, 2) and e its biased exponent, so that
//   255 * (1.055 * v^(1 / 2.4) - 0.055) = m^(1 / 2.4) * 269.025 * 2^((e - 151) / 2.4) - 14.025,
// the power of m a polynomial, the power of 2 one of ten values picked by e (two tables of eight,
// picked from by permutes). Below 0.0031308 the encoding is the straight 12.92 v. Half a code
// is added and the sum truncated, once with kDoubt added and once with it taken away: where the
// two codes differ the lane is in doubt and is encoded again by Encode.
//
// kMantissaPower: m^(1 / 2.4) ~ sum c_i (m - 1.5)^i, a minimax fit of the relative error over
// [1, 2) (Lawson's iteration on 20,001 points, numpy, in double; coefficients rounded to float):
// 1.7e-7 at the most, 4.6e-5 of a code at 255. With the rounding of the single-precision
// arithmetic the encoded value is off by less than 2^-14 of a code over every fixed-point value
// from 0 to 2^24 (found by encoding each: 2^-15 lets a few through wrong); kDoubt is twice that,
// and the test that encodes every one checks that each gets the nearest code.
constexpr float kMantissaPower[] = {1.18405366F,     0.328906238F,   -0.0639605895F, 0.022424018F,
                                    -0.00958422292F, 0.00523562869F, -0.00285470765F};
constexpr float kDoubt = 1.0F / 8192;
// The first fixed-point values whose exponents the upper table holds (2^17), and the first
// encoded by the power (0.0031308 * 2^24 = 52526.9).
constexpr std::int32_t kUpperExponents = 1 << 17;
constexpr std::int32_t kPowerSegment = 52527;

struct alignas(32) PowerOfTwoScales {
    float upper[8];  // e = 144 to 151, at e & 7
    float lower[8];  // e = 142 and 143, at 6 and 7
};

const PowerOfTwoScales& Scales() {
    static const PowerOfTwoScales scales = [] {
        PowerOfTwoScales t{};
        for (int e = 142; e <= 151; ++e)
            (e >= 144 ? t.upper : t.lower)[e & 7] =
                static_cast<float>(255 * 1.055 * std::pow(2.0, (e - 151) / 2.4));
        return t;
    }();
    return scales;
}

#if defined(__x86_64__)
#define RGBCUT_SIMD [[gnu::target("avx2,fma")]]

// Codes in 32-bit lanes; the lanes in doubt nonzero in Doubt (or-ed into what it holds).
RGBCUT_SIMD inline __m256i Encode8(__m256 v, const PowerOfTwoScales& scales, __m256i& Doubt) {
    v = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(1.0F));
    const __m256i f = _mm256_cvttps_epi32(_mm256_mul_ps(v, _mm256_set1_ps(kFixedScale)));
    const __m256 fixed = _mm256_cvtepi32_ps(f);
    const __m256i bits = _mm256_castps_si256(fixed);
    const __m256 m = _mm256_castsi256_ps(
        _mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi32(0x007FFFFF)), _mm256_set1_epi32(0x3F800000)));
    const __m256 t = _mm256_sub_ps(m, _mm256_set1_ps(1.5F));
    // In pairs (Estrin's scheme), so that the chain of dependent operations is short: measured,
    // it beats Horner's six multiply-adds in a row, fewer operations as they are.
    __m256 c[7];
    for (int i = 0; i < 7; ++i) c[i] = _mm256_set1_ps(kMantissaPower[i]);
    const __m256 t2 = _mm256_mul_ps(t, t);
    const __m256 t4 = _mm256_mul_ps(t2, t2);
    const __m256 low = _mm256_fmadd_ps(_mm256_fmadd_ps(c[3], t, c[2]), t2, _mm256_fmadd_ps(c[1], t, c[0]));
    const __m256 high = _mm256_fmadd_ps(c[6], t2, _mm256_fmadd_ps(c[5], t, c[4]));
    const __m256 power = _mm256_fmadd_ps(high, t4, low);
    // The permutes take the exponent's low three bits.
    const __m256i exponent = _mm256_srli_epi32(bits, 23);
    const __m256i lower = _mm256_cmpgt_epi32(_mm256_set1_epi32(kUpperExponents), f);
    __m256 encoded;
    if (_mm256_testz_si256(lower, lower)) {
        // Every lane at 2^-7 or more, as most are: the upper table alone, on the curve.
        encoded = _mm256_fmadd_ps(power, _mm256_permutevar8x32_ps(_mm256_load_ps(scales.upper), exponent),
                                  _mm256_set1_ps(0.5F - 255 * 0.055F));
    } else {
        const __m256 scale = _mm256_blendv_ps(_mm256_permutevar8x32_ps(_mm256_load_ps(scales.upper), exponent),
                                              _mm256_permutevar8x32_ps(_mm256_load_ps(scales.lower), exponent),
                                              _mm256_castsi256_ps(lower));
        const __m256 curved = _mm256_fmadd_ps(power, scale, _mm256_set1_ps(0.5F - 255 * 0.055F));
        const __m256 straight = _mm256_fmadd_ps(
            fixed, _mm256_set1_ps(static_cast<float>(255 * 12.92 / (1 << kFixedBits))), _mm256_set1_ps(0.5F));
        encoded = _mm256_blendv_ps(curved, straight,
                                   _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(kPowerSegment), f)));
    }
    const __m256i above = _mm256_cvttps_epi32(_mm256_add_ps(encoded, _mm256_set1_ps(kDoubt)));
    const __m256i below = _mm256_cvttps_epi32(_mm256_sub_ps(encoded, _mm256_set1_ps(kDoubt)));
    Doubt = _mm256_or_si256(Doubt, _mm256_xor_si256(above, below));
    return above;
}

// The lanes of Codes in doubt encoded again from their values, by Encode.
RGBCUT_SIMD [[gnu::noinline]] __m256i Reencoded(__m256i Codes, __m256 v, const std::int32_t* entries) {
    alignas(32) float values[8];
    alignas(32) std::int32_t codes[8];
    _mm256_store_ps(values, v);
    _mm256_store_si256(reinterpret_cast<__m256i*>(codes), Codes);
    for (int lane = 0; lane < 8; ++lane) codes[lane] = Encode(values[lane], entries);
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(codes));
}

// Eight pixels' seen channels (linear, not yet clipped) as codes, blue in the low byte of each
// lane, green in the next, red in the third.
template <bool grey>
RGBCUT_SIMD inline __m256i PixelCodes8(__m256 seenR, __m256 seenG, __m256 seenB, const PowerOfTwoScales& scales,
                                       const std::int32_t* entries) {
    __m256i doubt = _mm256_setzero_si256();
    if constexpr (grey) {
        __m256i code = Encode8(seenR, scales, doubt);
        if (!_mm256_testz_si256(doubt, doubt)) code = Reencoded(code, seenR, entries);
        return _mm256_mullo_epi32(code, _mm256_set1_epi32(0x010101));
    }
    __m256i r = Encode8(seenR, scales, doubt), g = Encode8(seenG, scales, doubt), b = Encode8(seenB, scales, doubt);
    if (!_mm256_testz_si256(doubt, doubt)) {
        r = Reencoded(r, seenR, entries);
        g = Reencoded(g, seenG, entries);
        b = Reencoded(b, seenB, entries);
    }
    return _mm256_or_si256(_mm256_or_si256(b, _mm256_slli_epi32(g, 8)), _mm256_slli_epi32(r, 16));
}

// Eight pixels' codes written as their 24 bytes: the first half as 16 bytes (its last 4 are
// written again just after), the second as 8 and 4, so that nothing past the group is written
// (the next group may still be unread).
RGBCUT_SIMD inline void StorePixels8(__m256i codes, std::uint8_t* q) {
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                          0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i packed = _mm256_shuffle_epi8(codes, pack);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q), _mm256_castsi256_si128(packed));
    const __m128i second = _mm256_extracti128_si256(packed, 1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(q + 12), second);
    _mm_storeu_si32(q + 20, _mm_srli_si128(second, 8));
}

// Whether every row of the matrix is the same (the luminance row of achromatopsia): one code
// then serves all three channels.
bool GreyMatrix(const SimulationMatrix& m) {
    bool grey = true;
    for (int row = 1; row < 3; ++row)
        for (int column = 0; column < 3; ++column) grey = grey && m.m[row][column] == m.m[0][column];
    return grey;
}

// Eight pixels at a time: their 24 bytes split into three vectors of channels with byte
// shuffles, the linear values gathered, the same float operations as SimulatePixel lane by
// lane, and the codes shuffled back into 24 bytes.
RGBCUT_SIMD void SimulatePixelsAvx2(const SimulationMatrix& m, const std::uint8_t* from, std::uint8_t* to,
                                    std::size_t count) {
    const float* linear = LinearTable().data();
    const std::int32_t* entries = Encoding().data();
    const PowerOfTwoScales& scales = Scales();
    const __m256i blueBytes = ChannelBytes(0), greenBytes = ChannelBytes(1), redBytes = ChannelBytes(2);
    const bool grey = GreyMatrix(m);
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
        const __m256 seenR = SeenChannel(m, 0, r, g, b);
        const __m256 seenG = grey ? seenR : SeenChannel(m, 1, r, g, b);
        const __m256 seenB = grey ? seenR : SeenChannel(m, 2, r, g, b);
        StorePixels8(grey ? PixelCodes8<true>(seenR, seenR, seenR, scales, entries)
                          : PixelCodes8<false>(seenR, seenG, seenB, scales, entries),
                     to + 3 * i);
    }
    for (; i < count; ++i) SimulatePixel(m, linear, entries, from + 3 * i, to + 3 * i);
}

RGBCUT_SIMD void EncodeLinearAvx2(const float* values, std::uint8_t* codes, std::size_t count) {
    const std::int32_t* entries = Encoding().data();
    const PowerOfTwoScales& scales = Scales();
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 v = _mm256_loadu_ps(values + i);
        __m256i doubt = _mm256_setzero_si256();
        __m256i code = Encode8(v, scales, doubt);
        if (!_mm256_testz_si256(doubt, doubt)) code = Reencoded(code, v, entries);
        alignas(32) std::int32_t lanes[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), code);
        for (int lane = 0; lane < 8; ++lane) codes[i + lane] = static_cast<std::uint8_t>(lanes[lane]);
    }
    for (; i < count; ++i) codes[i] = Encode(values[i], entries);
}

bool HasAvx2() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }
#else
void SimulatePixelsAvx2(const SimulationMatrix& m, const std::uint8_t* from, std::uint8_t* to,
                        std::size_t count) {
    SimulatePixelsBaseline(m, from, to, count);
}
void EncodeLinearAvx2(const float* values, std::uint8_t* codes, std::size_t count) {
    const std::int32_t* entries = Encoding().data();
    for (std::size_t i = 0; i < count; ++i) codes[i] = Encode(values[i], entries);
}
bool HasAvx2() { return false; }
#endif

bool UseAvx2() {
    static const bool avx2 = HasAvx2();  // the processor does not change while the program runs
    return avx2;
}

}  // namespace

void SimulatePixels(Vision vision, const std::uint8_t* From, std::uint8_t* To, std::size_t Count) {
    if (vision == Vision::Normal) {
        if (From != To) std::copy(From, From + 3 * Count, To);
        return;
    }
    const SimulationMatrix m = MatrixOf(vision);
    if (UseAvx2())
        SimulatePixelsAvx2(m, From, To, Count);
    else
        SimulatePixelsBaseline(m, From, To, Count);
}

void SimulateRows(Vision vision, const std::uint8_t* From, std::size_t FromStride, std::uint8_t* To,
                  std::size_t ToStride, std::size_t Width, std::size_t Rows) {
    for (std::size_t y = 0; y < Rows; ++y) SimulatePixels(vision, From + y * FromStride, To + y * ToStride, Width);
}

void EncodeLinear(const float* Linear, std::uint8_t* Codes, std::size_t Count) {
    if (UseAvx2())
        EncodeLinearAvx2(Linear, Codes, Count);
    else
        for (std::size_t i = 0; i < Count; ++i) Codes[i] = Encode(Linear[i], Encoding().data());
}

namespace {

// What an axis cut's rows are made from that depends on the cut's layout and vision alone, made
// once for all: rows are written on whichever threads are free, and tables no one writes stay in
// each processor's cache from one cut to the next, where a cut's own would first be fetched from
// the thread that made them.
struct AxisRowTables {
    // Seen as drawn, a row of a cut with `Constant` and `Across` (index 3 * Constant + Across):
    // the across channel's bytes, with C where constantMask is set and Down where downMask is.
    struct Pattern {
        alignas(32) std::uint8_t across[3 * 256], constantMask[3 * 256], downMask[3 * 256];
    };
    Pattern patterns[9] = {};
    // The across channel's term of each channel as seen, m[k][Across] * linear(x), for each
    // vision (index 3 * vision + Across).
    struct Terms {
        alignas(32) float term[3][256];
    };
    Terms terms[5 * 3] = {};

    AxisRowTables() {
        for (int constant = 0; constant < 3; ++constant)
            for (int across = 0; across < 3; ++across) {
                if (across == constant) continue;
                Pattern& p = patterns[3 * constant + across];
                const int down = 3 - constant - across;
                for (int x = 0; x < 256; ++x) {
                    p.across[3 * x + 2 - across] = static_cast<std::uint8_t>(x);
                    p.constantMask[3 * x + 2 - constant] = 0xFF;
                    p.downMask[3 * x + 2 - down] = 0xFF;
                }
            }
        const float* linear = LinearTable().data();
        for (int vision = 0; vision < 5; ++vision) {
            const SimulationMatrix m = MatrixOf(static_cast<Vision>(vision));
            for (int across = 0; across < 3; ++across)
                for (int k = 0; k < 3; ++k)
                    for (int x = 0; x < 256; ++x)
                        terms[3 * vision + across].term[k][x] = m.m[k][across] * linear[x];
        }
    }
};

const AxisRowTables& RowTables() {
    static const AxisRowTables tables;
    return tables;
}

}  // namespace

// The sums of the general path, ((t0 + t1) + t2) with t_i = m[k][i] * linear(channel i), taken
// apart by what varies: the across channel's term along the row, the others once a row. Sums in
// either order are equal, so each channel is (across[x] + first) + second: with the across
// channel blue (t2), first is t0 + t1 and second 0 (adding 0 changes no code); otherwise first
// and second are the other two terms in the order the general path adds them.
AxisCutSeen::AxisCutSeen(Vision vision, int Constant, int Across, std::uint8_t C)
    : vision_(vision), constant_(Constant), across_(Across), down_(3 - Constant - Across), c_(C) {
    const SimulationMatrix m = MatrixOf(vision);
    grey_ = GreyMatrix(m);
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i) matrix_[k][i] = m.m[k][i];
}

void AxisCutSeen::Row(std::uint8_t Down, std::uint8_t* To, std::size_t Width) const {
    Width = std::min<std::size_t>(Width, 256);
    if (vision_ == Vision::Normal) {
        const AxisRowTables::Pattern& p = RowTables().patterns[3 * constant_ + across_];
        // A loop the compiler turns into vector loads, ands, ors and stores.
        for (std::size_t i = 0; i < 3 * Width; ++i)
            To[i] = static_cast<std::uint8_t>(p.across[i] | (p.constantMask[i] & c_) | (p.downMask[i] & Down));
        return;
    }
    const float* linear = LinearTable().data();
    float first[3], second[3];
    for (int k = 0; k < 3; ++k) {
        const float downTerm = matrix_[k][down_] * linear[Down];
        const float constantTerm = matrix_[k][constant_] * linear[c_];
        if (across_ == 2) {
            first[k] = down_ == 0 ? downTerm + constantTerm : constantTerm + downTerm;
            second[k] = 0;
        } else {
            // The across term and the other of t0 and t1 first, then t2.
            first[k] = down_ == 2 ? constantTerm : downTerm;
            second[k] = down_ == 2 ? downTerm : constantTerm;
        }
    }
    std::size_t x = 0;
    if (UseAvx2()) x = RowAvx2(RowTables().terms[3 * static_cast<int>(vision_) + across_].term, first, second, To,
                               Width);
    // The rest pixel by pixel, as the general path does it.
    const std::int32_t* entries = Encoding().data();
    SimulationMatrix m{};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i) m.m[k][i] = matrix_[k][i];
    for (; x < Width; ++x) {
        std::uint8_t pixel[3];
        pixel[2 - constant_] = c_;
        pixel[2 - across_] = static_cast<std::uint8_t>(x);
        pixel[2 - down_] = Down;
        SimulatePixel(m, linear, entries, pixel, To + 3 * x);
    }
}

void AxisCutSeen::MakeRow(const void* Cut, int Y, std::uint8_t* Bgr) {
    const AxisCutSeen& cut = *static_cast<const AxisCutSeen*>(Cut);
    cut.Row(static_cast<std::uint8_t>(Y), Bgr, cut.width_);
    if (cut.over_) (*cut.over_)(Y, Bgr);
}

void AxisCutSeen::Rows(std::uint8_t* To, std::size_t Stride, std::size_t Width, std::size_t Rows,
                       unsigned Threads) const {
    StartRows(To, Stride, Width, Rows, Threads);
    FinishRows();
}

void AxisCutSeen::StartRows(std::uint8_t* To, std::size_t Stride, std::size_t Width, std::size_t Rows,
                            unsigned Threads, const RowOverlay* Over, std::size_t RowsAPart) const {
    FinishRows();
    width_ = std::min<std::size_t>(Width, 256);
    over_ = Over;
    Rows = std::min<std::size_t>(Rows, 256);
    THelperRows::Picture picture;
    picture.Bits = To;
    picture.Stride = Stride;
    picture.Width = width_;
    picture.Rows = Rows;
    if ((vision_ != Vision::Normal || Over) && rows_.Start(picture, Threads, &MakeRow, this, RowsAPart)) return;
    // Not shared: the rows at once, by the caller alone, straight into the picture it shows them
    // from.
    for (std::size_t y = 0; y < Rows; ++y) MakeRow(this, static_cast<int>(y), To + y * Stride);
}

void AxisCutSeen::RowsDone(std::size_t Rows) const { rows_.RowsDone(Rows); }

void AxisCutSeen::FinishRows() const { rows_.Finish(); }

AxisCutSeen::~AxisCutSeen() { FinishRows(); }

unsigned CutThreads() {
    static const unsigned threads = [] {
        // The processors this program may run on (fewer than the machine's under taskset or in
        // a container limited so).
        cpu_set_t allowed;
        const unsigned processors = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                                        ? static_cast<unsigned>(CPU_COUNT(&allowed))
                                        : std::thread::hardware_concurrency();
        return processors < 4 ? 1U : std::min(processors - 1, 12U);
    }();
    return threads;
}

#if defined(__x86_64__)
namespace {

// Eight pixels' codes in 32-bit lanes, the lanes in doubt marked in Doubt: blue in the low byte,
// green in the next, red in the third; seen as grey, the one code in the low byte (the packing
// repeats it).
template <bool grey>
RGBCUT_SIMD inline __m256i Codes8(__m256 seenR, __m256 seenG, __m256 seenB, const PowerOfTwoScales& scales,
                                  __m256i& Doubt) {
    if constexpr (grey) return Encode8(seenR, scales, Doubt);
    const __m256i r = Encode8(seenR, scales, Doubt), g = Encode8(seenG, scales, Doubt),
                  b = Encode8(seenB, scales, Doubt);
    return _mm256_or_si256(_mm256_or_si256(b, _mm256_slli_epi32(g, 8)), _mm256_slli_epi32(r, 16));
}

// The same eight pixels' codes, every lane by Encode: the rare group with a lane in doubt.
template <bool grey>
RGBCUT_SIMD [[gnu::noinline]] __m256i EncodedOneByOne(__m256 seenR, __m256 seenG, __m256 seenB,
                                                       const std::int32_t* entries) {
    alignas(32) float r[8], g[8], b[8];
    alignas(32) std::int32_t codes[8];
    _mm256_store_ps(r, seenR);
    _mm256_store_ps(g, seenG);
    _mm256_store_ps(b, seenB);
    for (int lane = 0; lane < 8; ++lane)
        codes[lane] = grey ? Encode(r[lane], entries)
                           : Encode(b[lane], entries) | Encode(g[lane], entries) << 8 | Encode(r[lane], entries) << 16;
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(codes));
}

// Thirty-two pixels' codes (four vectors of eight) packed into their 96 bytes and written with
// three whole 32-byte stores: each half of a vector is shuffled into 12 bytes, and the 32-bit
// words are moved together across the vectors.
template <bool grey>
RGBCUT_SIMD inline void StorePixels32(const __m256i* codes, std::uint8_t* q) {
    const __m256i pack = grey ? _mm256_setr_epi8(0, 0, 0, 4, 4, 4, 8, 8, 8, 12, 12, 12, -1, -1, -1, -1,  //
                                                 0, 0, 0, 4, 4, 4, 8, 8, 8, 12, 12, 12, -1, -1, -1, -1)
                              : _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,  //
                                                 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i p0 = _mm256_shuffle_epi8(codes[0], pack), p1 = _mm256_shuffle_epi8(codes[1], pack),
                  p2 = _mm256_shuffle_epi8(codes[2], pack), p3 = _mm256_shuffle_epi8(codes[3], pack);
    // Words 0-2 and 4-6 of a shuffled vector hold its 24 bytes.
    const __m256i at0 = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 0, 0), at1 = _mm256_setr_epi32(0, 0, 0, 0, 0, 0, 0, 1);
    const __m256i at2 = _mm256_setr_epi32(2, 4, 5, 6, 0, 0, 0, 0), at3 = _mm256_setr_epi32(0, 0, 0, 0, 0, 1, 2, 4);
    const __m256i at4 = _mm256_setr_epi32(5, 6, 0, 0, 0, 0, 0, 0), at5 = _mm256_setr_epi32(0, 0, 0, 1, 2, 4, 5, 6);
    const __m256i out0 =
        _mm256_blend_epi32(_mm256_permutevar8x32_epi32(p0, at0), _mm256_permutevar8x32_epi32(p1, at1), 0xC0);
    const __m256i out1 =
        _mm256_blend_epi32(_mm256_permutevar8x32_epi32(p1, at2), _mm256_permutevar8x32_epi32(p2, at3), 0xF0);
    const __m256i out2 =
        _mm256_blend_epi32(_mm256_permutevar8x32_epi32(p2, at4), _mm256_permutevar8x32_epi32(p3, at5), 0xFC);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), out0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + 32), out1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + 64), out2);
}

// Channel k of eight pixels from x = At: (across + first) + second.
RGBCUT_SIMD inline __m256 SeenSum(const float (*across)[256], const __m256* firsts, const __m256* seconds, int k,
                                  std::size_t At) {
    return _mm256_add_ps(_mm256_add_ps(_mm256_load_ps(across[k] + At), firsts[k]), seconds[k]);
}

// A row's pixels from x on, 32 at a time: each channel is (across + first) + second.
template <bool grey>
RGBCUT_SIMD std::size_t SeenRow32(const float (*across)[256], const float* first, const float* second,
                                  std::uint8_t* To, std::size_t x, std::size_t Width) {
    const std::int32_t* entries = Encoding().data();
    const PowerOfTwoScales& scales = Scales();
    const __m256 firsts[3] = {_mm256_set1_ps(first[0]), _mm256_set1_ps(first[1]), _mm256_set1_ps(first[2])};
    const __m256 seconds[3] = {_mm256_set1_ps(second[0]), _mm256_set1_ps(second[1]), _mm256_set1_ps(second[2])};
    for (; x + 32 <= Width; x += 32) {
        __m256i codes[4];
        // Which groups of eight have a lane in doubt, a bit each: only what the codes need stays
        // in registers, the rare group in doubt is worked out again from the sums.
        unsigned doubtful = 0;
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i) {
            const std::size_t at = x + 8 * static_cast<std::size_t>(i);
            __m256i doubt = _mm256_setzero_si256();
            const __m256 r = SeenSum(across, firsts, seconds, 0, at);
            codes[i] = grey ? Codes8<grey>(r, r, r, scales, doubt)
                            : Codes8<grey>(r, SeenSum(across, firsts, seconds, 1, at),
                                           SeenSum(across, firsts, seconds, 2, at), scales, doubt);
            doubtful |= static_cast<unsigned>(!_mm256_testz_si256(doubt, doubt)) << i;
        }
        if (doubtful != 0) [[unlikely]] {
            for (int i = 0; i < 4; ++i) {
                const std::size_t at = x + 8 * static_cast<std::size_t>(i);
                if (doubtful >> i & 1)
                    codes[i] = EncodedOneByOne<grey>(SeenSum(across, firsts, seconds, 0, at),
                                                     SeenSum(across, firsts, seconds, 1, at),
                                                     SeenSum(across, firsts, seconds, 2, at), entries);
            }
        }
        StorePixels32<grey>(codes, To + 3 * x);
    }
    return x;
}

}  // namespace

RGBCUT_SIMD std::size_t AxisCutSeen::RowAvx2(const float (*Across)[256], const float* first, const float* second,
                                             std::uint8_t* To, std::size_t Width) const {
    std::size_t x = grey_ ? SeenRow32<true>(Across, first, second, To, 0, Width)
                          : SeenRow32<false>(Across, first, second, To, 0, Width);
    // What is left of a short row, eight at a time.
    const std::int32_t* entries = Encoding().data();
    const PowerOfTwoScales& scales = Scales();
    const __m256 firsts[3] = {_mm256_set1_ps(first[0]), _mm256_set1_ps(first[1]), _mm256_set1_ps(first[2])};
    const __m256 seconds[3] = {_mm256_set1_ps(second[0]), _mm256_set1_ps(second[1]), _mm256_set1_ps(second[2])};
    for (; x + 8 <= Width; x += 8) {
        const __m256 seenR = SeenSum(Across, firsts, seconds, 0, x), seenG = SeenSum(Across, firsts, seconds, 1, x),
                     seenB = SeenSum(Across, firsts, seconds, 2, x);
        StorePixels8(grey_ ? PixelCodes8<true>(seenR, seenR, seenR, scales, entries)
                           : PixelCodes8<false>(seenR, seenG, seenB, scales, entries),
                     To + 3 * x);
    }
    return x;
}
#else
std::size_t AxisCutSeen::RowAvx2(const float (*)[256], const float*, const float*, std::uint8_t*, std::size_t) const {
    return 0;
}
#endif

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
