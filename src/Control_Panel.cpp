#include "Control_Panel.h"

#include <cstdint>

#include "Graph2d.h"
#include "forms/RunTime.h"

TControlPanel* ControlPanel = nullptr;

namespace {

// The channel value that grows from left to right: the column number.
std::uint8_t Column(std::int32_t x) { return static_cast<std::uint8_t>(x); }

}  // namespace

void TControlPanel::SetDraw2D(TObject*) {
    Application->CreateForm(Draw2D);
    Draw2D->Caption = "Cut of RGB Box";
    Draw2D->ClientWidth = 256;
    Draw2D->ClientHeight = 256;
    Draw2D->InitImage(256, 256);
    Draw2D->FillImage(255, 255, 255);
    Draw2D->Visible = true;
}

void PaintCutRow(TAxis Axis, std::uint8_t C, std::int32_t y) {
    const auto row = static_cast<std::uint8_t>(y);
    // A loop for each axis: the axis is looked at once a row, and each loop is nothing but
    // pixel writes, which the compiler keeps tight.
    switch (Axis) {  //                                      red     green   blue
        case TAxis::Red:
            for (std::int32_t x = 0; x < 256; ++x) Draw2D->PutPixel({x, y}, C, Column(x), row);
            break;
        case TAxis::Green:
            for (std::int32_t x = 0; x < 256; ++x) Draw2D->PutPixel({x, y}, Column(x), C, row);
            break;
        case TAxis::Blue:
            for (std::int32_t x = 0; x < 256; ++x) Draw2D->PutPixel({x, y}, Column(x), row, C);
            break;
    }
}

void TControlPanel::Rez_RGB(TObject*) {
    // Any text yields a coordinate: the integer it reads as, modulo 256.
    const auto c = static_cast<std::uint8_t>(TextToInteger(EditCoor->Text).value);
    const TAxis axis = RedButton->Checked     ? TAxis::Red
                       : GreenButton->Checked ? TAxis::Green
                                              : TAxis::Blue;

    for (std::int32_t y = 0; y < 256; ++y) {
        PaintCutRow(axis, c, y);
        // The render holds the event loop, so these repaints are all the user sees of it.
        if (y % 16 == 0) Draw2D->Image1->Repaint();
    }
    Draw2D->Image1->Repaint();
}

void TControlPanel::Finish(TObject*) {
    Draw2D->Visible = false;
    Halt(0);
}
