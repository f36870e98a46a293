#pragma once

#include <cstdint>
#include <string>

#include "Colour.h"
#include "SeenPicture.h"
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
    // ... and as one of the CSS notations of the colour unit, e.g. "oklch(51.02% 0.258 293.47)".
    void CopyColourAs(std::string (*Notation)(colour::Srgb8));

    // How the picture is shown: as drawn (Normal) or as seen with a colour-vision deficiency.
    // Changing it shows the picture again at once, from the colours it was drawn in.
    colour::Vision ViewAs() const { return seen_.Vision(); }
    void SetViewAs(colour::Vision Vision);
    // The whole raster has just been drawn in true colours: it is kept, and shown as seen.
    void RasterDrawn();
    // Rows Top to Bottom - 1 of a raster drawn band by band have just been drawn in true colours:
    // seen with a deficiency, they are kept and shown as seen at once, before the band is
    // repainted; under Normal the raster is taken as drawn with its last band.
    void BandDrawn(int Top, int Bottom);
    // The same, with something to be drawn over the band at once: its true colours are kept
    // whatever the view, as they are under any view but Normal.
    void BandDrawnToOverlay(int Top, int Bottom) { seen_.DrawnToOverlay(*Image1->Picture->Bitmap, Top, Bottom); }
    // ... drawn as the axis cut at C (its rows as shown made on the helpers, if AxisCutComing
    // said so): its true colours are known to be the cut's, and nothing of them is copied.
    void AxisCutDrawn(TAxis Axis, std::uint8_t C);
    // The picture is about to be drawn as the axis cut at C, with Over (if given) drawn over each
    // row. True: seen with a deficiency or with something over it, its rows as shown are on
    // their way into the raster in place of the true colours, each band to be made ready by
    // AxisRowsSeen before it is repainted.
    bool AxisCutComing(TAxis Axis, std::uint8_t C, const colour::AxisCutSeen::RowOverlay* Over = nullptr,
                       std::size_t RowsAPart = 0) {
        return seen_.AxisCutComing(*Image1->Picture->Bitmap, Axis, C, Over, RowsAPart);
    }
    // The rows as seen of the cut coming, up to Bottom - 1, are in the raster, marked written.
    void AxisRowsSeen(int Bottom) { seen_.AxisRowsSeen(*Image1->Picture->Bitmap, Bottom); }
    // Lines or marks are about to be drawn over the raster: its true colours are kept first.
    void OverlayDrawing() { seen_.Overlaying(*Image1->Picture->Bitmap); }
    // The colour pixel (X, Y) was drawn in, whatever the view.
    colour::Srgb8 TrueColour(int X, int Y) const;
    // The picture's true colours, 3 bytes a pixel as the bitmap's, rows TrueBytesPerLine apart.
    const std::uint8_t* TrueBits() { return seen_.TrueBits(*Image1->Picture->Bitmap); }
    int TrueBytesPerLine() { return seen_.TrueBytesPerLine(*Image1->Picture->Bitmap); }
    // The pixel hint: the pixel's place and colour, its HSL, CIELAB and OKLCH, and under a
    // deficiency the colour as seen.
    std::string PixelHintText(int X, int Y) const;

protected:
    void LoadDefinition() override;

private:
    TSeenPicture seen_;
};

extern TDraw2D* Draw2D;
