#include "Control_Panel.h"

#include <algorithm>
#include <cstdint>

#include "CubeView.h"
#include "Graph2d.h"
#include "forms/RunTime.h"

TControlPanel* ControlPanel = nullptr;

namespace {

// The channel value that grows from left to right: the column number.
std::uint8_t Column(std::int32_t x) { return static_cast<std::uint8_t>(x); }

}  // namespace

std::uint8_t CoordinateOf(const std::string& text) {
    // Any text yields a coordinate: the low 8 bits of the integer it reads as.
    return static_cast<std::uint8_t>(TextToInteger(text).value);
}

std::uint8_t SteppedCoordinate(const std::string& text, int Step) {
    return static_cast<std::uint8_t>(std::clamp(CoordinateOf(text) + Step, 0, 255));
}

void TControlPanel::SetDraw2D(TObject*) {
    Application->CreateForm(Draw2D);
    Draw2D->Caption = "Cut of RGB Box";
    Draw2D->ClientWidth = 256;
    Draw2D->ClientHeight = 256;
    Draw2D->InitImage(256, 256);
    Draw2D->FillImage(255, 255, 255);
    Draw2D->Visible = true;

    Draw2D->Image1->AccessibleName = "Cut picture";
    // Turning the wheel over the picture sweeps the cut through the cube.
    Draw2D->Image1->OnMouseWheel = Handler(this, &TControlPanel::PictureMouseWheel);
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
    const std::uint8_t c = CoordinateOf(EditCoor->Text);
    const TAxis axis = RedButton->Checked     ? TAxis::Red
                       : GreenButton->Checked ? TAxis::Green
                                              : TAxis::Blue;

    for (std::int32_t y = 0; y < 256; ++y) {
        PaintCutRow(axis, c, y);
        // The render holds the event loop, so these repaints are all the user sees of it.
        if (y % 16 == 0) Draw2D->Image1->Repaint();
    }
    Draw2D->Image1->Repaint();
    CutRendered(axis, c);
}

void TControlPanel::Finish(TObject*) {
    Draw2D->Visible = false;
    Halt(0);
}

void TControlPanel::EditCoorKeyDown(TObject*, std::uint16_t& Key) {
    switch (Key) {
        case VK_RETURN: Button1->Click(); break;
        case VK_UP: StepCoor(1); break;
        case VK_DOWN: StepCoor(-1); break;
        case VK_PRIOR: StepCoor(16); break;
        case VK_NEXT: StepCoor(-16); break;
        default: return;  // every other key edits the text as usual
    }
    Key = 0;
}

void TControlPanel::PictureMouseWheel(TObject*, int WheelDelta) { StepCoor(WheelDelta / WHEEL_DELTA); }

void TControlPanel::StepCoor(int Step) {
    EditCoor->Text = std::to_string(SteppedCoordinate(EditCoor->Text, Step));
    Rez_RGB(EditCoor);
}
