#pragma once

// Lines of equal lightness, hue or chroma over a picture of colours, found from the picture's
// own pixels: wherever two neighbouring pixels fall on either side of a level, a line passes.
// It works on any picture (an axis cut or a tilted one) because it asks nothing of how the
// colours were made. Plain C++: no window, no toolkit, no globals.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What the lines follow: none, CIELAB lightness L* (every 10), OKLCH hue (every 30 degrees) or
// OKLCH chroma (every 0.05).
enum class TLines { None, Lightness, Hue, Chroma };

// The levels a kind of line is drawn at, numbered from 0: L* 10, 20, ... 90; hue 0, 30, ...
// 330 degrees; chroma 0.05, 0.10, ... 0.35 (no sRGB colour is more chromatic than about 0.32).
int LevelCount(TLines Lines);
double LevelValue(TLines Lines, int Level);
// The level as its line is labelled: "50", "120°", "0.15".
std::string LevelText(TLines Lines, int Level);

// How the colours of a 256 x 256 cut across an axis are made: pixel (x, y) holds x in channel
// Across, y in channel Down and Value in channel Constant (channels 0 red, 1 green, 2 blue).
// Knowing it, the levels are found from one table a channel instead of from each pixel's bytes.
struct TAxisColours {
    int Constant = 0;
    int Across = 1;
    int Down = 2;
    std::uint8_t Value = 0;
};

// A picture in the raster's layout: blue, green, red bytes a pixel, rows Stride bytes apart.
// Inside, if given, holds one byte a pixel, rows Width apart: 0 for a pixel that is not part of
// the cut, which then takes no part in any line. Axis, if given, says the picture is that axis
// cut (its bytes are then not read).
struct TLinePicture {
    const std::uint8_t* Bits = nullptr;
    int Width = 0;
    int Height = 0;
    int Stride = 0;
    const std::uint8_t* Inside = nullptr;
    std::optional<TAxisColours> Axis = std::nullopt;
};

// Which code finds the levels: the fastest this processor runs (AVX2 where it has it), or the
// one for baseline x86-64. Both give the same levels, bit for bit.
enum class TLineCode { Fastest, Baseline };

// Each pixel's band, row by row, Width a row: the number of levels at or below its value (for
// hue, the 30-degree sector its hue lies in), or -1 where it has none (outside the cut, or for
// hue a colour nearer grey than OKLCH chroma 0.005).
// The values are worked out in single precision, the cube roots of OKLab by an approximation
// good to 5e-7. A band therefore matches the exact conversion's except where the exact value
// is within these bounds of a level: 1e-3 of CIELAB L*; 2e-5 of OKLCH chroma (also for the
// grey's 0.005); for hue, where the exact (a, b) is within 2e-5 of one of the lines through
// grey at 0, 30, ... 150 degrees that part the sectors.
std::vector<std::int8_t> BandsOf(TLines Lines, const TLinePicture& Picture, TLineCode Code = TLineCode::Fastest);

// Where the lines pass: one entry a pixel, row by row, 0 where no line passes, else 1 + the
// level of the line through it. Of two neighbours on either side of a level, the line takes the
// one on the level's upper side (for hue: the one the level's degrees lead into), so that each
// line is one pixel thin and lies on the first pixels that reach its level.
struct TLineMap {
    TLines Lines = TLines::None;
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Level;

    int At(int X, int Y) const { return Level[static_cast<std::size_t>(Y) * Width + X]; }
};

TLineMap LinesOf(TLines Lines, const TLinePicture& Picture, TLineCode Code = TLineCode::Fastest);

// The lines of a 256 x 256 axis cut, known from how its colours are made, drawn over its rows
// as each is written (see colour::AxisCutSeen::RowOverlay): row y's line pixels over its bytes
// (blue, green, red), each black or white as DarkLineOver says of the colour it covers. Rows may
// be drawn on several threads at once, each row once; the bands a row's lines need are worked
// out by the first thread to need them, and a thread waiting for bands another is making works
// out bands further down meanwhile.
class TLinesOverRows {
public:
    TLinesOverRows();
    ~TLinesOverRows();
    TLinesOverRows(const TLinesOverRows&) = delete;
    TLinesOverRows& operator=(const TLinesOverRows&) = delete;

    // Ready to draw the lines of the axis cut Axis over its rows, none drawn yet, the bands in
    // the memory an earlier cut's used. Not while rows of an earlier cut are being drawn.
    void Begin(TLines Lines, const TAxisColours& Axis, TLineCode Code = TLineCode::Fastest);
    // The same for any other picture of 256 x 256 pixels, whose colours the caller gives band by
    // band (PictureRows) as it draws them: a row's lines may be drawn once the rows up to the
    // one below it are given.
    void BeginPicture(TLines Lines, TLineCode Code = TLineCode::Fastest);
    // Rows First to End - 1 of the picture begun, in the colours it is drawn in: Bits and Inside
    // as TLinePicture's, from row 0.
    void PictureRows(const std::uint8_t* Bits, int Stride, const std::uint8_t* Inside, int First, int End);

    void DrawRow(int Y, std::uint8_t* Bgr);
    // How many rows a thread best draws at a time, from row 0: a row of blocks, whose bands it
    // then makes itself and finds in its own cache for each of the rows.
    static constexpr int kRowsAPart = 8;
    // Whether all 256 rows of the cut begun have been drawn.
    bool Complete() const;
    // Once all rows are drawn: where the lines pass, the map LinesOf gives, handed over once
    // (the cut is then no longer Complete), Spare's memory kept in its place for the next cut
    // (a map no longer wanted); and how many pixels of each level's line each row holds, as
    // PlaceLineLabels takes them.
    TLineMap TakeMap(TLineMap Spare = {});
    const std::vector<std::uint16_t>& RowCounts() const { return counts_; }
    // Rows 0 to Bottom - 1 drawn, as the thread that shows them knows: their counts are added
    // up now, on that thread, while it waits for the rows after them, so that placing the
    // labels finds the sums at hand rather than fetching every row's counts from the thread that
    // drew it. Rows not told of are added up when the sums are asked for.
    void RowsShown(int Bottom);
    // Once all rows are drawn: how many of each level's pixels lie in the rows above each row,
    // PixelsAbove()[y * levels + level] for y from 0 to 256, as PlaceLineLabels takes them.
    const std::vector<std::uint32_t>& PixelsAbove();

private:
    // An axis cut's lines with Axis, a picture's without.
    void Begin(TLines Lines, std::optional<TAxisColours> Axis, TLineCode Code);
    struct Bands;
    TLines lines_ = TLines::None;
    bool begun_ = false;
    bool picture_ = false;  // a picture's, not an axis cut's
    TLineMap map_;
    std::vector<std::uint16_t> counts_;
    std::vector<std::uint32_t> above_;  // see PixelsAbove, filled to row counted_
    int counted_ = 0;
    std::unique_ptr<Bands> bands_;
};

// The lines drawn into a picture of Map's size (blue, green, red bytes a pixel, row y at Row(y),
// asked for only for rows a line passes through): each line pixel black or white as
// DarkLineOver says of the colour it covers.
void DrawLines(const TLineMap& Map, const std::function<std::uint8_t*(int)>& Row);

// Whether a line over a pixel of this colour is drawn dark (black) rather than light (white):
// over colours lighter than the middle of CIELAB's lightness scale (L* 50).
bool DarkLineOver(std::uint8_t R, std::uint8_t G, std::uint8_t B);

// A label's place: the level it names and its box.
struct TLineLabel {
    int Level;
    int Left, Top, Width, Height;
};
// Where the levels' labels go, one at most a level: each box (Width[level] x Height pixels)
// centred on a pixel of its line, as near the middle of the line as there is room, wholly
// inside the picture and clear of the other labels by a pixel. A line with no such place goes
// without a label.
std::vector<TLineLabel> PlaceLineLabels(const TLineMap& Map, const std::vector<int>& Width, int Height);
// The same, with the number of each level's pixels in each row known, RowCounts[y * levels +
// level] for row y, and in all the rows above each, Above[y * levels + level] for y up to the
// picture's height (TLinesOverRows gives both), which spares counting them.
std::vector<TLineLabel> PlaceLineLabels(const TLineMap& Map, const std::vector<std::uint16_t>& RowCounts,
                                        const std::vector<std::uint32_t>& Above, const std::vector<int>& Width,
                                        int Height);
