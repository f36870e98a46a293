#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forms/Controls.h"
#include "forms/Graphics.h"

class QPainter;
class TPaintBox;

// A point of a drawing surface, in logical pixels from its top-left corner; fractions place
// lines and corners between pixels.
struct TPointF {
    double X;
    double Y;
};

// The pen of a paint box's canvas: a colour and a width in logical pixels.
class TPaintPen : public TPen {
public:
    double Width = 1;
};

// Draws on a paint box while its OnPaint runs; outside it nothing is drawn. Lines and polygon
// edges are smoothed; text is written in the paint box's font and the pen's colour.
class TPaintCanvas {
public:
    TPaintCanvas(const TPaintCanvas&) = delete;
    TPaintCanvas& operator=(const TPaintCanvas&) = delete;

    TPaintPen* const Pen = &pen_;
    TBrush* const Brush = &brush_;

    // A line from the pen position to (X, Y) with the pen, which then stays at (X, Y).
    void MoveTo(double X, double Y);
    void LineTo(double X, double Y);
    // A polygon filled with the brush and outlined with the pen.
    void Polygon(const std::vector<TPointF>& Points);
    // Text with its top-left corner at (X, Y).
    void TextOut(double X, double Y, const std::string& Text);
    // Text in the pen's colour with its top-left corner at (X, Y), moved to the nearest whole
    // device pixel, on an opaque box of the brush's colour that reaches MarginX beyond the text's
    // left and right and MarginY beyond its top and bottom, each rounded to whole device pixels,
    // and at least a device pixel beyond the text's ink wherever it reaches farther.
    // The label is made into an image the first time it is drawn with the same text, colours
    // and margins in the same font at the same scale, and drawn from that image after.
    void TextLabel(double X, double Y, const std::string& Text, double MarginX, double MarginY);
    int TextWidth(const std::string& Text) const;
    int TextHeight(const std::string& Text) const;
    // The bitmap under the affine map that takes its top-left corner to TopLeft, its top-right
    // corner to TopRight and its bottom-left corner to BottomLeft. Every point drawn takes the
    // colour of the bitmap pixel it falls in: nothing is blended or smoothed.
    void PlgDraw(TPointF TopLeft, TPointF TopRight, TPointF BottomLeft, const TBitmap& Bitmap);
    // Height rows of Width words 0xAARRGGBB, the colour multiplied by the alpha (0 is a
    // transparent pixel), one a logical pixel, their top-left corner at (X, Y), blended over
    // what is drawn; WordsPerLine apart. In one call, however many pixels are set.
    void DrawPixels(int X, int Y, int Width, int Height, const std::uint32_t* Pixels,
                    std::ptrdiff_t WordsPerLine);

    ~TPaintCanvas();

private:
    friend class TPaintBox;
    explicit TPaintCanvas(TPaintBox& box);
    struct TextMemory;

    TPaintBox& box_;
    QPainter* painter_ = nullptr;  // while the paint box paints
    TPaintPen pen_;
    TBrush brush_;
    TPointF penPos_{0, 0};
    std::vector<std::uint32_t> converted_;  // the bitmap PlgDraw last drew, 32 bits a pixel
    std::unique_ptr<TextMemory> texts_;  // labels made and widths measured, for their font
};

enum TMouseButton { mbLeft, mbRight };
// The left or the right mouse button pressed or released at (X, Y), in logical pixels of the
// control; other buttons are not reported.
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, int X, int Y)>;
// The mouse moved to (X, Y) over the control, or anywhere while a button held since a press on
// the control is down.
using TMouseMoveEvent = std::function<void(TObject* Sender, int X, int Y)>;

// An area the program paints itself: OnPaint draws on the Canvas whenever the area is shown
// anew (after Repaint, a resize, or being uncovered). It shows what lies behind it until then.
class TPaintBox : public TControl {
public:
    TPaintBox(TComponent* Owner, TWinControl* Parent);

    TPaintCanvas* const Canvas = &canvas_;

    TNotifyEvent OnPaint;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;
    TNotifyEvent OnDblClick;
    // Called for whole notches of the mouse wheel turned over the box.
    TMouseWheelEvent OnMouseWheel;

    // Adds a command at the end of the submenu Submenu of the box's context menu (both made if
    // there are none yet). Checked tells, each time the submenu opens, whether the command
    // shows a check mark.
    void AddMenuChoice(const std::string& Submenu, const std::string& Caption, TNotifyEvent OnClick,
                       std::function<bool()> Checked);

private:
    friend class PaintBoxWidget;
    // Paints the box through its canvas now.
    void Paint(QPainter& painter);

    TPaintCanvas canvas_{*this};
};
