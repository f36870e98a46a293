#pragma once

// Where a picture's colours lie on the cut: each colour near the plane at the pixel of the cut
// that shows it, and how many of the picture's pixels each marked place stands for. Plain C++:
// no window, no toolkit, no globals.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Cut.h"
#include "PictureColours.h"

// A marked place of the cut's 256 x 256 picture and the pixels of the picture it stands for:
// those of every colour near the plane shown there, each colour's held at
// TPictureColours::kHeldPixels (far past where a mark is full).
struct TMarkedPlace {
    std::uint8_t X, Y;
    std::uint32_t Pixels;
};

class TCutMarks {
public:
    TCutMarks();

    // Finds the places of the colours near Plane. A colour whose place lies off the cube's cut
    // (a tilted plane's colour near the cube's edge) has none. For an axis cut the rows' counts
    // are summed from Colours as each row is drawn or listed: Colours must stay until the next
    // Find or Clear.
    void Find(const TPictureColours& Colours, const TPlane& Plane);
    // Forgets the places found.
    void Clear();
    // Whether any place was found, and any in row Y.
    bool Empty() const { return empty_; }
    bool RowMarked(int Y) const { return rowMarked_[static_cast<std::size_t>(Y)]; }
    // Draws the marks found in row Y over that row of the cut's picture: 256 pixels, 3 bytes
    // each as blue, green, red (see MarkRow). Rows may be drawn on several threads at once.
    void DrawRow(int Y, std::uint8_t* Bgr) const;
    // The places found, each once, in no particular order.
    const std::vector<TMarkedPlace>& Places() const;

private:
    // Adds row Y's counts of an axis cut into Row, 256 places, found all 0.
    void SumAxisRow(int Y, std::uint32_t* Row) const;

    std::vector<std::uint32_t> pixels_;  // 65536, one a place, row by row: the pixels it stands for
    // An axis cut's places come from its colours' table, a row at a time, summed where the row
    // is drawn; only other planes' sums are held in pixels_.
    const TPictureColours* axisColours_ = nullptr;
    TAxis axis_ = TAxis::Red;
    int low_ = 0, high_ = 0;
    mutable std::array<std::uint32_t, 256> rowSums_{};  // Places()' sums of a row
    std::array<bool, 256> rowMarked_{};
    bool empty_ = true;
    // Places() listed from pixels_ when first asked for after a Find.
    mutable std::vector<TMarkedPlace> places_;
    mutable bool listed_ = true;
};

// How strongly a place standing for Pixels pixels is marked, out of 256: 90 (0.35) for one
// pixel, up in equal steps for each doubling, full (256) from 8,192; 0 for none.
int MarkStrength(std::uint32_t Pixels);

// Draws a mark over a pixel shown as (R, G, B): the colour moved by Strength / 256 toward black
// over a light colour, toward white over a dark one, so that it shows on any background.
void MarkPixel(std::uint8_t& R, std::uint8_t& G, std::uint8_t& B, int Strength);

// Marks Width pixels of 3 bytes each, as blue, green, red: pixel x by MarkStrength(Pixels[x])
// as MarkPixel does, 32 or 16 at a time with vector instructions where the processor has them.
void MarkRow(const std::uint32_t* Pixels, std::uint8_t* Bgr, int Width);

// The hint's line telling how many of the picture's pixels lie near a colour, e.g.
// "- 1,234 pixels of photo.jpg": the count with its thousands parted by commas, and the picture
// file's name.
std::string PixelsOfPictureText(std::uint64_t Pixels, const std::string& PictureName);
