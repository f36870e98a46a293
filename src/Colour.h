#pragma once

// Colour as the eye and the web read it: sRGB and linear light, HSL and HWB, CIE XYZ, CIELAB
// and LCH, OKLab and OKLCH, relative luminance, colour-vision simulation, and the CSS text of
// a colour. Plain C++, so that the windows, the command line and the tests share one set of
// formulas.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "HelperRows.h"

namespace colour {

// An sRGB colour as 8-bit channels, gamma-encoded (what a pixel of the raster holds).
struct Srgb8 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool operator==(const Srgb8&) const = default;
};

// Three channels from 0 to 1: gamma-encoded sRGB or linear light, as the function says.
struct Rgb {
    double r = 0;
    double g = 0;
    double b = 0;
};

// CIE XYZ tristimulus values, Y = 1 for the reference white.
struct Xyz {
    double x = 0;
    double y = 0;
    double z = 0;
};

// A lightness and two opponent axes: CIELAB (L from 0 to 100) or OKLab (L from 0 to 1).
struct Lab {
    double l = 0;
    double a = 0;
    double b = 0;
};

// Lab in polar form: lightness, chroma and hue in degrees from 0 to under 360.
struct Lch {
    double l = 0;
    double c = 0;
    double h = 0;
};

// Hue in degrees; saturation and lightness in percent.
struct Hsl {
    double h = 0;
    double s = 0;
    double l = 0;
};

// Hue in degrees; whiteness and blackness in percent.
struct Hwb {
    double h = 0;
    double w = 0;
    double b = 0;
};

// The sRGB transfer function: encoded value to linear light and back, both 0 to 1.
double LinearFromSrgb(double encoded);
double SrgbFromLinear(double linear);

// Linear light of every 8-bit encoded value: entry v is LinearFromSrgb(v / 255). Per-pixel work
// reads this table instead of raising to a power.
const std::array<float, 256>& LinearTable();

// An 8-bit colour as encoded values from 0 to 1, and as linear light.
Rgb Encoded(Srgb8 colour);
Rgb Linear(Srgb8 colour);

// Linear-light sRGB to CIE XYZ relative to D65, and the Bradford adaptation from D65 to D50.
Xyz XyzD65FromLinear(Rgb linear);
Xyz XyzD50FromXyzD65(Xyz d65);

// CIELAB from XYZ relative to D50 (the white CSS's lab() and lch() are relative to).
Lab CielabFromXyzD50(Xyz d50);
// OKLab from XYZ relative to D65.
Lab OklabFromXyzD65(Xyz d65);
// The polar form of CIELAB or OKLab.
Lch PolarFromLab(Lab lab);

// HSL and HWB of gamma-encoded sRGB.
Hsl HslFromSrgb(Rgb encoded);
Hwb HwbFromSrgb(Rgb encoded);

// Gamma-encoded sRGB straight to the perceptual spaces, through the steps above.
Lab CielabFromSrgb(Rgb encoded);
Lch CielchFromSrgb(Rgb encoded);
Lab OklabFromSrgb(Rgb encoded);
Lch OklchFromSrgb(Rgb encoded);

// Relative luminance (CIE Y, 0 for black, 1 for white) of linear-light sRGB.
double RelativeLuminance(Rgb linear);

// How a colour looks with a colour-vision deficiency.
enum class Vision { Normal, Protanopia, Deuteranopia, Tritanopia, Achromatopsia };

// Linear-light sRGB as seen with the deficiency, clipped to 0-1.
Rgb SimulateLinear(Vision vision, Rgb linear);
// An 8-bit colour as seen with the deficiency: SimulateLinear in single precision on the
// linear values of LinearTable, encoded again to the nearest code.
Srgb8 Simulate(Vision vision, Srgb8 colour);
// Pixels as a 24-bit raster holds them (bytes blue, green, red), `Count` of them from `From`,
// as seen with the deficiency, into `To` (which may be `From`): each pixel as Simulate gives it,
// in one pass of table look-ups and multiply-adds, eight pixels at a time where AVX2 is there.
void SimulatePixels(Vision vision, const std::uint8_t* From, std::uint8_t* To, std::size_t Count);
// Rows of a raster as seen with the deficiency: `Rows` rows of `Width` pixels, row y read from
// From + y * FromStride and written to To + y * ToStride (To may be From), each as SimulatePixels
// gives it.
void SimulateRows(Vision vision, const std::uint8_t* From, std::size_t FromStride, std::uint8_t* To,
                  std::size_t ToStride, std::size_t Width, std::size_t Rows);
// Linear-light values, clipped to 0-1, to the codes the simulation gives them, `Count` of them.
void EncodeLinear(const float* Linear, std::uint8_t* Codes, std::size_t Count);

// An axis cut as seen with the deficiency, drawn row by row without reading its true colours:
// pixel x of the row at Down has channel `Across` at x, the third channel at Down and channel
// `Constant` at C (channels 0 red, 1 green, 2 blue). Each channel as seen is the same sum as
// SimulatePixels takes, its across term looked up from a table made once for every cut, so
// every pixel comes out as Simulate gives it.
class AxisCutSeen {
public:
    AxisCutSeen(Vision vision, int Constant, int Across, std::uint8_t C);
    // The row at Down, up to 256 pixels, as bytes blue, green, red into To.
    void Row(std::uint8_t Down, std::uint8_t* To, std::size_t Width) const;
    // Something drawn over each row as soon as it is written: called with the row's Down and its
    // bytes, on whichever thread wrote it, so it must only read what no one changes meanwhile.
    using RowOverlay = std::function<void(int Down, std::uint8_t* Bgr)>;
    // Rows 0 to Rows - 1 (at most 256) as Row gives them, row y at To + y * Stride, shared among
    // up to Threads threads: the caller's and helpers that sleep between cuts.
    void Rows(std::uint8_t* To, std::size_t Stride, std::size_t Width, std::size_t Rows, unsigned Threads) const;
    // The same rows begun on the helpers, left to them while the caller goes on with other work;
    // FinishRows (or the cut's end) takes part in what is left and returns once all are written.
    // One cut's rows at a time are shared: while another's are, these are written at once.
    // Over, if given, is drawn over each row written; it must outlive the rows' end. RowsAPart,
    // if given, is how many rows the threads take at a time (see THelperRows::Start).
    void StartRows(std::uint8_t* To, std::size_t Stride, std::size_t Width, std::size_t Rows, unsigned Threads,
                   const RowOverlay* Over = nullptr, std::size_t RowsAPart = 0) const;
    void FinishRows() const;
    // Returns once rows 0 to Rows - 1 of those begun are written, taking part in them.
    void RowsDone(std::size_t Rows) const;

    AxisCutSeen(const AxisCutSeen&) = delete;
    AxisCutSeen& operator=(const AxisCutSeen&) = delete;
    ~AxisCutSeen();

private:
    std::size_t RowAvx2(const float (*Across)[256], const float* First, const float* Second, std::uint8_t* To,
                        std::size_t Width) const;
    // Row Y of the rows begun, Over drawn over it.
    static void MakeRow(const void* Cut, int Y, std::uint8_t* Bgr);

    mutable THelperRows rows_;
    mutable std::size_t width_ = 0;
    mutable const RowOverlay* over_ = nullptr;

    Vision vision_;
    int constant_, across_, down_;
    std::uint8_t c_;
    bool grey_ = false;
    float matrix_[3][3] = {};
};

// How many threads a whole cut is best shared among on this machine: one below four processors
// (where helpers would only take turns with the program's own threads); from four up, all but
// one (left to the display server and the rest of the desktop), twelve at the most.
unsigned CutThreads();

// The vision's name as a word in a file name or on the command line ("protanopia"), and as
// a menu shows it ("Protanopia").
const char* VisionName(Vision vision);
const char* VisionCaption(Vision vision);
// Every vision, Normal first, in the order of the enumeration.
inline constexpr Vision kVisions[] = {Vision::Normal, Vision::Protanopia, Vision::Deuteranopia,
                                      Vision::Tritanopia, Vision::Achromatopsia};

// The colour in CSS Color Level 4 syntax, as a browser parses it.
std::string CssHex(Srgb8 colour);
std::string CssRgb(Srgb8 colour);
std::string CssHsl(Srgb8 colour);
std::string CssHwb(Srgb8 colour);
std::string CssLab(Srgb8 colour);
std::string CssLch(Srgb8 colour);
std::string CssOklab(Srgb8 colour);
std::string CssOklch(Srgb8 colour);
// All eight, in the order above.
std::vector<std::string> CssNotations(Srgb8 colour);

// A colour written as #RGB, #RRGGBB, rgb(...) (comma or space syntax, integers 0-255 or
// percentages) or R,G,B; or, when the text is none of these, what is wrong with it.
struct ParsedColour {
    std::optional<Srgb8> colour;
    std::string problem;
};
ParsedColour ParseColour(std::string_view text);

}  // namespace colour
