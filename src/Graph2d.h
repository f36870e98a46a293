#pragma once

#include <cstdint>

#include "forms/Forms.h"
#include "forms/Image.h"

// A pixel's place: x counts columns from the left, y rows from the top, both from 0.
struct TPoint {
    std::int32_t x;
    std::int32_t y;
};

// A window for two-dimensional pictures: a panel carrying an image that shows a 24-bit raster.
class TDraw2D : public TForm {
public:
    TPanel* Panel1 = nullptr;
    TImage* Image1 = nullptr;

    void FormCreate(TObject* Sender);

    // Gives the raster and the image their size and shows the window. The raster's content
    // is not kept.
    void InitImage(std::int32_t Width, std::int32_t Height);

    // Writes one pixel straight into the raster; the screen shows it after the next repaint.
    // The caller keeps 0 <= P.x < width and 0 <= P.y < height.
    void PutPixel(TPoint P, std::uint8_t R, std::uint8_t G, std::uint8_t B) {
        TRasterByte* row = Image1->Picture->Bitmap->ScanLine(P.y);
        row[3 * P.x] = B;
        row[3 * P.x + 1] = G;
        row[3 * P.x + 2] = R;
    }

    // Paints the whole image in one colour.
    void FillImage(std::uint8_t R, std::uint8_t G, std::uint8_t B);

    // Puts the colour of the pixel under the pointer on the clipboard as text, e.g. "#800CC8".
    void CopyColour(TObject* Sender);

protected:
    void LoadDefinition() override;
};

extern TDraw2D* Draw2D;
