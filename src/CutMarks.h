#pragma once

// Where a picture's colours lie on the cut: each colour near the plane at the pixel of the cut
// that shows it, and how many of the picture's pixels each marked place stands for. Plain C++:
// no window, no toolkit, no globals.

#include <cstdint>
#include <string>
#include <vector>

#include "Cut.h"
#include "PictureColours.h"

// A marked place of the cut's 256 x 256 picture and the pixels of the picture it stands for:
// those of every colour near the plane shown there.
struct TMarkedPlace {
    std::uint8_t X, Y;
    std::uint32_t Pixels;
};

class TCutMarks {
public:
    TCutMarks();

    // Finds the places of the colours near Plane. A colour whose place lies off the cube's cut
    // (a tilted plane's colour near the cube's edge) has none.
    void Find(const TPictureColours& Colours, const TPlane& Plane);
    // Forgets the places found.
    void Clear();
    // The places found, each once, in no particular order.
    const std::vector<TMarkedPlace>& Places() const { return places_; }

private:
    std::vector<std::uint32_t> slot_;  // 65536, one a pixel: 1 + the place's index, or 0
    std::vector<TMarkedPlace> places_;
};

// How strongly a place standing for Pixels pixels is marked, out of 256: 90 (0.35) for one
// pixel, up in equal steps for each doubling, full (256) from 8,192; 0 for none.
int MarkStrength(std::uint32_t Pixels);

// Draws a mark over a pixel shown as (R, G, B): the colour moved by Strength / 256 toward black
// over a light colour, toward white over a dark one, so that it shows on any background.
void MarkPixel(std::uint8_t& R, std::uint8_t& G, std::uint8_t& B, int Strength);

// The hint's line telling how many of the picture's pixels lie near a colour, e.g.
// "- 1,234 pixels of photo.jpg": the count with its thousands parted by commas, and the picture
// file's name.
std::string PixelsOfPictureText(std::uint64_t Pixels, const std::string& PictureName);
