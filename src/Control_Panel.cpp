#include "Control_Panel.h"

#include <cstdint>

#include "Graph2d.h"
#include "forms/RunTime.h"

TControlPanel* ControlPanel = nullptr;

void TControlPanel::SetDraw2D(TObject*) {
    Application->CreateForm(Draw2D);
    Draw2D->Caption = "Cut of RGB Box";
    Draw2D->ClientWidth = 256;
    Draw2D->ClientHeight = 256;
    Draw2D->InitImage(256, 256);
    Draw2D->FillImage(255, 255, 255);
    Draw2D->Visible = true;
}

void TControlPanel::Rez_RGB(TObject*) {
    // Any text yields a coordinate: the integer it reads as, modulo 256.
    const auto c = static_cast<std::uint8_t>(TextToInteger(EditCoor->Text).value);
    const bool red = RedButton->Checked, green = GreenButton->Checked;

    for (std::int32_t y = 0; y < 256; ++y) {
        for (std::int32_t x = 0; x < 256; ++x) {
            const auto column = static_cast<std::uint8_t>(x), row = static_cast<std::uint8_t>(y);
            //                                     red     green   blue
            if (red)        Draw2D->PutPixel({x, y}, c,      column, row);
            else if (green) Draw2D->PutPixel({x, y}, column, c,      row);
            else            Draw2D->PutPixel({x, y}, column, row,    c);
        }
        // The render holds the event loop, so these repaints are all the user sees of it.
        if (y % 16 == 0) Draw2D->Image1->Repaint();
    }
    Draw2D->Image1->Repaint();
}

void TControlPanel::Finish(TObject*) {
    Draw2D->Visible = false;
    Halt(0);
}
