#include "Graph2d.h"

TDraw2D* Draw2D = nullptr;

void TDraw2D::FormCreate(TObject*) { InitImage(500, 500); }

void TDraw2D::InitImage(std::int32_t Width, std::int32_t Height) {
    Image1->Align = alNone;
    Image1->Picture->Bitmap->PixelFormat = pf24bit;
    Image1->Picture->Bitmap->Width = Width;
    Image1->Picture->Bitmap->Height = Height;
    Image1->Width = Width;
    Image1->Height = Height;
    Visible = true;
}

void TDraw2D::FillImage(std::uint8_t R, std::uint8_t G, std::uint8_t B) {
    const TColor C = R + 256 * G + 65536 * B;
    Image1->Canvas->Pen->Color = C;
    Image1->Canvas->Brush->Color = C;
    Image1->Canvas->Rectangle(0, 0, Image1->Width, Image1->Height);
}
