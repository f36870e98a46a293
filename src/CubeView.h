#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "Control_Panel.h"
#include "forms/Forms.h"
#include "forms/PaintBox.h"

// A point of the RGB cube: its red, green and blue values, each 0..255 (fractions between).
struct TCubePoint {
    double R, G, B;
};

// How the cube is turned: the rotation taking the cube's own frame (red to the right, blue up,
// green away from the viewer, centred on the cube's centre) to the screen's (x to the right,
// y up, z towards the viewer).
struct TCubeOrientation {
    double M[3][3];
};

// The view from in front of and above the cube, a little from the left: the black corner at
// the front bottom, red running to the right, green to the left, blue up.
TCubeOrientation DefaultOrientation();
// The orientation after a drag by (DX, DY) logical pixels: about the screen's vertical axis
// for DX, its horizontal one for DY, the cube's front following the pointer.
TCubeOrientation Turned(const TCubeOrientation& Orientation, double DX, double DY);

// An orthographic view: the cube's centre at (CentreX, CentreY), Scale logical pixels a unit.
struct TCubeProjection {
    TCubeOrientation Orientation;
    double CentreX, CentreY, Scale;
};
// The view that fits the cube, turned any way, into a Width x Height area with room around it
// for the labels.
TCubeProjection FittedProjection(const TCubeOrientation& Orientation, double Width, double Height);

// Where a point of the cube lands on screen, in logical pixels from the top-left corner, and
// how near the viewer it is (larger is nearer).
struct TProjected {
    double X, Y, Depth;
};
TProjected Project(const TCubeProjection& Projection, TCubePoint P);

// The cut at coordinate C perpendicular to Axis as a square in the cube: the points that the
// top-left, top-right, bottom-right and bottom-left corners of its 256 x 256 raster stand for.
std::array<TCubePoint, 4> CutCorners(TAxis Axis, std::uint8_t C);

// The cut of the last render, if there has been one.
std::optional<TCut> LastCut();
// What the view shows, in words, for a screen reader.
std::string CubeDescription(const std::optional<TCut>& Cut);

// Called after every render: the view, if open, shows the new cut at once.
void CutRendered();
// Opens the view, or brings it to the front when it is open.
void OpenCubeView();

// The window that shows the RGB cube with the last cut in place, painted with the drawing
// window's raster. Dragging turns the cube, a double-click turns it back, and the wheel steps
// the cut as over the picture.
class TCubeView : public TForm {
public:
    TPaintBox* PaintBox1 = nullptr;

    ~TCubeView() override;

    // The view as the paint box shows it now.
    TCubeProjection Projection() const;

    void FormCreate(TObject* Sender);
    void PaintBox1Paint(TObject* Sender);
    void PaintBox1MouseDown(TObject* Sender, TMouseButton Button, int X, int Y);
    void PaintBox1MouseMove(TObject* Sender, int X, int Y);
    void PaintBox1MouseUp(TObject* Sender, TMouseButton Button, int X, int Y);
    void PaintBox1DblClick(TObject* Sender);
    void PaintBox1MouseWheel(TObject* Sender, int WheelDelta);

protected:
    void LoadDefinition() override;

private:
    friend void CutRendered();
    void ShowCut();

    TCubeOrientation orientation_ = DefaultOrientation();
    bool dragging_ = false;
    int dragX_ = 0, dragY_ = 0;
};

extern TCubeView* CubeView;
