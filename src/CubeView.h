#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "ColourCloud.h"
#include "Cut.h"
#include "PictureColours.h"
#include "forms/Event.h"
#include "forms/Forms.h"
#include "forms/PaintBox.h"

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

// The points of the cube that the corners of a plane's picture stand for, in the same order.
std::array<TCubePoint, 4> PictureCorners(const TPlane& Plane);

// What the view shows, in words, for a screen reader.
std::string CubeDescription(const std::optional<TPlane>& Cut);

// The window that shows the RGB cube with the cut it is told of in place, painted with that
// cut's picture. Dragging turns the cube and a double-click turns it back.
class TCubeView : public TForm {
public:
    TPaintBox* PaintBox1 = nullptr;

    ~TCubeView() override;

    // The view as the paint box shows it now.
    TCubeProjection Projection() const;

    // Shows Cut in the cube, painted with Bitmap, its picture, at once. The bitmap is painted
    // from whenever the view is, until the next ShowCut: it must live as long.
    void ShowCut(const TPlane& Cut, const TBitmap& Bitmap);
    // The cut shown; none until the view is told of one.
    std::optional<TPlane> Cut() const { return cut_; }

    // Shows the colours of a picture as a cloud in the cube, in place of any shown before; an
    // empty table shows none.
    void ShowColours(const TPictureColours& Colours);
    // The cloud shown: empty until the view is told of a picture's colours.
    const TColourCloud& Cloud() const { return cloud_; }

    // Raised when the user tilts the plane shown, by its handle or the keys, with the plane
    // wanted; whoever draws the cuts draws it and shows it here.
    TEvent<TPlane> OnPlaneChosen;
    // Where the handle of the plane shown ends on screen, the knob that tilts it; none until
    // the view is told of a cut.
    std::optional<TPointF> HandleKnob() const;

    void FormCreate(TObject* Sender);
    // Shift+arrows tilt the plane's normal by 1 degree towards their direction on screen,
    // Shift+Page Up and Page Down by 15 up and down.
    void FormKeyDown(TObject* Sender, std::uint16_t& Key);
    void PaintBox1Paint(TObject* Sender);
    void PaintBox1MouseDown(TObject* Sender, TMouseButton Button, int X, int Y);
    void PaintBox1MouseMove(TObject* Sender, int X, int Y);
    void PaintBox1MouseUp(TObject* Sender, TMouseButton Button, int X, int Y);
    void PaintBox1DblClick(TObject* Sender);

protected:
    void LoadDefinition() override;

private:
    // Draws the plane's normal as a handle from the plane's centre, ending in the knob.
    void DrawHandle(TPaintCanvas& Canvas) const;
    // Asks for the plane shown with its normal tilted by Degrees towards the screen direction
    // (Right, Up).
    void Tilt(double Right, double Up, double Degrees);
    void ChooseNormal(const std::array<double, 3>& Normal);
    // Splats the cloud for View into its layers: all of it behind when there is no cut, else
    // split by the side of the cut it lies on, as the edges are.
    void SplatCloud(const TCubeProjection& View, double Facing);
    void DrawCloud(TPaintCanvas& Canvas, const TCloudLayer& Layer) const;

    std::optional<TPlane> cut_;
    bool tilting_ = false;
    const TBitmap* bitmap_ = nullptr;
    TCubeOrientation orientation_ = DefaultOrientation();
    bool dragging_ = false;
    int dragX_ = 0, dragY_ = 0;
    TColourCloud cloud_;
    TCloudSplatter splatter_;
    TCloudLayer cloudBehind_, cloudInFront_;
};

extern TCubeView* CubeView;
