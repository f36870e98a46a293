#include "CubeView.h"

#include <algorithm>
#include <cmath>
#include <vector>

TCubeView* CubeView = nullptr;

namespace {

constexpr double kPi = 3.14159265358979323846;
// Half the cube's side, and the radius of the sphere around it: the room it takes turned any way.
constexpr double kHalfSide = 127.5;
const double kRadius = kHalfSide * std::sqrt(3.0);
// Room left around that sphere for the labels, in logical pixels.
constexpr double kLabelRoom = 30;
// The turn for a pixel of dragging.
constexpr double kRadiansPerPixel = 0.01;

using Matrix = double[3][3];

TCubeOrientation Product(const Matrix& a, const Matrix& b) {
    TCubeOrientation result{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) result.M[i][j] += a[i][k] * b[k][j];
    return result;
}

// Turns about the screen's vertical axis: x towards the viewer's right as the front moves right.
TCubeOrientation AboutVertical(double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
}

// Turns about the screen's horizontal axis: positive angles bring the top towards the viewer.
TCubeOrientation AboutHorizontal(double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
}

const char* AxisLetter(TAxis axis) { return axis == TAxis::Red ? "R" : axis == TAxis::Green ? "G" : "B"; }

TColor AxisColour(TAxis axis) {
    return axis == TAxis::Red ? 0x0000D0 : axis == TAxis::Green ? 0x009000 : 0xE00000;
}

constexpr TAxis kAxes[] = {TAxis::Red, TAxis::Green, TAxis::Blue};
constexpr TCubePoint kBlack{0, 0, 0};
constexpr TColor kEdgeColour = 0x606060;
constexpr TColor kTextColour = 0x202020;
// How far a label's white ground reaches beyond its text: a pixel and a half to either side,
// half a pixel above and below.
constexpr double kGroundBeside = 1.5;
constexpr double kGroundAbove = 0.5;

}  // namespace

TCubeOrientation DefaultOrientation() {
    // Turned 35 degrees to show the left face, then tipped 30 degrees to show the top: no two
    // corners fall near each other, and no face is seen edge on.
    return Product(AboutHorizontal(30 * kPi / 180).M, AboutVertical(35 * kPi / 180).M);
}

TCubeOrientation Turned(const TCubeOrientation& Orientation, double DX, double DY) {
    const TCubeOrientation turn = Product(AboutHorizontal(DY * kRadiansPerPixel).M,
                                          AboutVertical(DX * kRadiansPerPixel).M);
    return Product(turn.M, Orientation.M);
}

TCubeProjection FittedProjection(const TCubeOrientation& Orientation, double Width, double Height) {
    const double room = std::min(Width, Height) / 2 - kLabelRoom;
    return {Orientation, Width / 2, Height / 2, std::max(room, 0.0) / kRadius};
}

TProjected Project(const TCubeProjection& Projection, TCubePoint P) {
    const double w[3] = {P.R - kHalfSide, P.B - kHalfSide, kHalfSide - P.G};
    double v[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) v[i] += Projection.Orientation.M[i][k] * w[k];
    return {Projection.CentreX + Projection.Scale * v[0], Projection.CentreY - Projection.Scale * v[1],
            v[2]};
}

std::array<TCubePoint, 4> CutCorners(TAxis Axis, std::uint8_t C) {
    return {PicturePoint(Axis, C, 0, 0), PicturePoint(Axis, C, 255, 0), PicturePoint(Axis, C, 255, 255),
            PicturePoint(Axis, C, 0, 255)};
}

std::array<TCubePoint, 4> PictureCorners(const TPlane& Plane) {
    if (const std::optional<TAxis> axis = AxisOf(Plane)) return CutCorners(*axis, Plane.Position);
    const TCutMap map = CutMap(Plane);
    const auto point = [&map](double x, double y) {
        return TCubePoint{map.Origin[0] + x * map.Across[0] + y * map.Down[0],
                          map.Origin[1] + x * map.Across[1] + y * map.Down[1],
                          map.Origin[2] + x * map.Across[2] + y * map.Down[2]};
    };
    return {point(0, 0), point(255, 0), point(255, 255), point(0, 255)};
}

std::string CubeDescription(const std::optional<TPlane>& Cut) {
    if (!Cut) return "RGB cube; no cut drawn yet";
    const std::string name = PlaneName(*Cut);
    return "RGB cube with the cut perpendicular to the " + name +
           (AxisOf(*Cut) || name == "grey" ? " axis" : "") + " at " + std::to_string(Cut->Position);
}

// ---------------------------------------------------------------------------------------------
// The window

TCubeView::~TCubeView() {
    if (CubeView == this) CubeView = nullptr;
}

TCubeProjection TCubeView::Projection() const {
    return FittedProjection(orientation_, PaintBox1->Width, PaintBox1->Height);
}

void TCubeView::FormCreate(TObject*) { PaintBox1->AccessibleDescription = CubeDescription(cut_); }

void TCubeView::ShowCut(const TPlane& Cut, const TBitmap& Bitmap) {
    cut_ = Cut;
    bitmap_ = &Bitmap;
    PaintBox1->AccessibleDescription = CubeDescription(cut_);
    if (Visible) PaintBox1->Repaint();
}

void TCubeView::ShowColours(const TPictureColours& Colours) {
    cloud_ = TColourCloud(Colours);
    if (Visible) PaintBox1->Repaint();
}

void TCubeView::SplatCloud(const TCubeProjection& View, double Facing) {
    if (cloud_.Empty()) {
        cloudBehind_.Clear(0, 0, 0, 0);
        cloudInFront_.Clear(0, 0, 0, 0);
        return;
    }
    // The view is affine: where the black corner and a step along each axis land gives it.
    const TProjected origin = Project(View, kBlack);
    const TProjected steps[] = {Project(View, {1, 0, 0}), Project(View, {0, 1, 0}), Project(View, {0, 0, 1})};
    TCubeScreenMap map{};
    for (int i = 0; i < 3; ++i) {
        map.X[i] = steps[i].X - origin.X;
        map.Y[i] = steps[i].Y - origin.Y;
        map.Depth[i] = steps[i].Depth - origin.Depth;
    }
    map.X[3] = origin.X;
    map.Y[3] = origin.Y;
    map.Depth[3] = origin.Depth;
    // The layers cover the cube's corners and a square's reach beyond, within the box.
    double left = PaintBox1->Width, top = PaintBox1->Height, right = 0, bottom = 0;
    for (int bits = 0; bits < 8; ++bits) {
        const TProjected corner = Project(View, {(bits & 1) * 255.0, (bits >> 1 & 1) * 255.0, (bits >> 2 & 1) * 255.0});
        left = std::min(left, corner.X), right = std::max(right, corner.X);
        top = std::min(top, corner.Y), bottom = std::max(bottom, corner.Y);
    }
    const int x0 = std::max(0, static_cast<int>(std::floor(left)) - 3);
    const int y0 = std::max(0, static_cast<int>(std::floor(top)) - 3);
    const int x1 = std::min<int>(PaintBox1->Width, static_cast<int>(std::ceil(right)) + 4);
    const int y1 = std::min<int>(PaintBox1->Height, static_cast<int>(std::ceil(bottom)) + 4);
    // In front: the side of the cut that faces the viewer, as for the edges.
    std::optional<std::array<double, 4>> front;
    if (cut_) {
        const double sign = Facing >= 0 ? 1 : -1;
        front = std::array<double, 4>{sign * cut_->Normal[0], sign * cut_->Normal[1], sign * cut_->Normal[2],
                                      -sign * PlaneOffset(*cut_)};
    }
    splatter_.Splat(cloud_, map, front, x0, y0, x1 - x0, y1 - y0, cloudBehind_, cloudInFront_);
}

void TCubeView::DrawCloud(TPaintCanvas& Canvas, const TCloudLayer& Layer) const {
    // Only the rows that hold any of the cloud.
    if (Layer.FirstRow >= Layer.EndRow) return;
    Canvas.DrawPixels(Layer.Left, Layer.Top + Layer.FirstRow, Layer.Width, Layer.EndRow - Layer.FirstRow,
                      Layer.Pixels.data() + static_cast<std::size_t>(Layer.FirstRow) * Layer.Width, Layer.Width);
}

namespace {

// A stretch of a cube edge, drawn before or after the cut.
struct EdgePiece {
    TCubePoint from, to;
    TColor colour;
    double width;
};

}  // namespace

void TCubeView::PaintBox1Paint(TObject*) {
    TPaintCanvas& canvas = *PaintBox1->Canvas;
    const TCubeProjection view = Projection();
    const auto at = [&view](TCubePoint p) { return Project(view, p); };
    // The axis cut shown, if the plane shown is one; its coordinate is labelled on its axis.
    struct AxisCut {
        TAxis Axis;
        std::uint8_t C;
    };
    std::optional<AxisCut> cut;
    if (cut_)
        if (const std::optional<TAxis> axis = AxisOf(*cut_)) cut = AxisCut{*axis, cut_->Position};

    // How far a point lies beyond the plane along its normal, and which side of the plane faces
    // the viewer: positive when it is the side the normal points to.
    const auto beyond = [this](const TCubePoint& p) {
        return cut_->Normal[0] * p.R + cut_->Normal[1] * p.G + cut_->Normal[2] * p.B - PlaneOffset(*cut_);
    };
    double facing = 0;
    if (cut_) {
        const TCubePoint centre{kHalfSide, kHalfSide, kHalfSide};
        const TCubePoint ahead{kHalfSide + cut_->Normal[0], kHalfSide + cut_->Normal[1], kHalfSide + cut_->Normal[2]};
        facing = at(ahead).Depth - at(centre).Depth;
    }

    // The twelve edges, split where they pass through the plane; the three from the black
    // corner are the axes, in their colours.
    std::vector<EdgePiece> behind, inFront;
    for (TAxis along : kAxes) {
        for (int other = 0; other < 4; ++other) {
            TCubePoint from = kBlack;
            int bit = 0;
            for (TAxis across : kAxes)
                if (across != along) from = WithValueAlong(from, across, (other >> bit++ & 1) * 255.0);
            const bool isAxis = other == 0;
            const TColor colour = isAxis ? AxisColour(along) : kEdgeColour;
            const double width = isAxis ? 2.5 : 1.5;
            const TCubePoint to = WithValueAlong(from, along, 255);
            std::vector<TCubePoint> stops = {from, to};
            if (cut_) {
                const double a = beyond(from), b = beyond(to);
                if ((a < 0 && b > 0) || (a > 0 && b < 0))
                    stops.insert(stops.begin() + 1, WithValueAlong(from, along, 255 * a / (a - b)));
            }
            for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
                const TCubePoint a = stops[i], b = stops[i + 1];
                const TCubePoint middle{(a.R + b.R) / 2, (a.G + b.G) / 2, (a.B + b.B) / 2};
                const bool front = !cut_ || beyond(middle) * facing >= 0;
                (front ? inFront : behind).push_back({a, b, colour, width});
            }
        }
    }
    const auto draw = [&](const std::vector<EdgePiece>& pieces) {
        for (const EdgePiece& piece : pieces) {
            const TProjected a = at(piece.from), b = at(piece.to);
            canvas.Pen->Color = piece.colour;
            canvas.Pen->Width = piece.width;
            canvas.MoveTo(a.X, a.Y);
            canvas.LineTo(b.X, b.Y);
        }
    };

    // The picture's colours: those behind the cut under it, those in front over it, so that the
    // cloud passes through the plane as it does through the cube.
    SplatCloud(view, facing);
    draw(behind);
    DrawCloud(canvas, cloudBehind_);
    if (cut_ && bitmap_) {
        // The picture where it lies in the cube; off the cube it is transparent. An axis cut is
        // outlined, a tilted one shows its outline where the cube's faces cut it.
        const std::array<TCubePoint, 4> corners = PictureCorners(*cut_);
        const TProjected topLeft = at(corners[0]), topRight = at(corners[1]), bottomLeft = at(corners[3]);
        canvas.PlgDraw({topLeft.X, topLeft.Y}, {topRight.X, topRight.Y}, {bottomLeft.X, bottomLeft.Y},
                       *bitmap_);
        if (cut) {
            canvas.Pen->Color = kTextColour;
            canvas.Pen->Width = 1;
            const TProjected last = at(corners[3]);
            canvas.MoveTo(last.X, last.Y);
            for (const TCubePoint& corner : corners) {
                const TProjected p = at(corner);
                canvas.LineTo(p.X, p.Y);
            }
        }
    }
    DrawCloud(canvas, cloudInFront_);
    draw(inFront);
    if (cut_) DrawHandle(canvas);

    // The labels, each on a white ground so that it reads over the cut too: 0 at the black
    // corner, 255 beyond each axis's end, the letter beside the end and the cut's coordinate
    // beside its place, both on the side away from the cube's centre.
    const auto label = [&](const std::string& text, double x, double y, double dx, double dy,
                           double distance, TColor colour) {
        const double length = std::hypot(dx, dy);
        if (length > 1e-9) {
            x += dx / length * distance;
            y += dy / length * distance;
        }
        const double w = canvas.TextWidth(text), h = canvas.TextHeight(text);
        canvas.Pen->Color = colour;
        canvas.Brush->Color = clWhite;
        canvas.TextLabel(x - w / 2, y - h / 2, text, kGroundBeside, kGroundAbove);
    };
    const TProjected black = at(kBlack);
    label("0", black.X, black.Y, black.X - view.CentreX, black.Y - view.CentreY, 12, kTextColour);
    for (TAxis axis : kAxes) {
        const TProjected end = at(WithValueAlong(kBlack, axis, 255));
        const double dx = end.X - black.X, dy = end.Y - black.Y;
        // The side of the axis away from the centre.
        const auto outward = [&](const TProjected& p) {
            const double nx = -dy, ny = dx;
            return nx * (p.X - view.CentreX) + ny * (p.Y - view.CentreY) < 0 ? TPointF{-nx, -ny}
                                                                             : TPointF{nx, ny};
        };
        label("255", end.X, end.Y, dx, dy, 16, kTextColour);
        const TPointF side = outward(end);
        label(AxisLetter(axis), end.X, end.Y, side.X, side.Y, 14, AxisColour(axis));
        if (cut && cut->Axis == axis && cut->C >= 24 && cut->C <= 220) {
            const TProjected mark = at(WithValueAlong(kBlack, axis, cut->C));
            const TPointF markSide = outward(mark);
            label(std::to_string(cut->C), mark.X, mark.Y, markSide.X, markSide.Y, 14, AxisColour(axis));
        }
    }
    if (cut_) {
        canvas.Pen->Color = cut ? AxisColour(cut->Axis) : kTextColour;
        canvas.Brush->Color = clWhite;  // the window's own ground
        canvas.TextLabel(8, 6, PlaneCaption(*cut_), 0, 0);
    }
}

namespace {

// The handle's length in the cube's units, and how near the knob a press takes it.
constexpr double kHandleLength = 70;
constexpr double kKnobRadius = 5;
constexpr double kKnobReach = 10;

// A direction of the cube in the screen's frame (x right, y up, z towards the viewer), and back.
std::array<double, 3> OnScreen(const TCubeOrientation& o, const std::array<double, 3>& n) {
    const double w[3] = {n[0], n[2], -n[1]};
    std::array<double, 3> v{0, 0, 0};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) v[i] += o.M[i][k] * w[k];
    return v;
}
std::array<double, 3> InCube(const TCubeOrientation& o, const std::array<double, 3>& v) {
    double w[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) w[i] += o.M[k][i] * v[k];
    return {w[0], -w[2], w[1]};
}

// Where the handle starts: the cube's centre moved along the normal into the plane.
TCubePoint HandleFoot(const TPlane& plane) {
    const double along = PlaneOffset(plane) - kHalfSide * (plane.Normal[0] + plane.Normal[1] + plane.Normal[2]);
    return {kHalfSide + along * plane.Normal[0], kHalfSide + along * plane.Normal[1],
            kHalfSide + along * plane.Normal[2]};
}

}  // namespace

std::optional<TPointF> TCubeView::HandleKnob() const {
    if (!cut_) return std::nullopt;
    const TCubePoint foot = HandleFoot(*cut_);
    const TProjected knob = Project(Projection(), {foot.R + kHandleLength * cut_->Normal[0],
                                                   foot.G + kHandleLength * cut_->Normal[1],
                                                   foot.B + kHandleLength * cut_->Normal[2]});
    return TPointF{knob.X, knob.Y};
}

void TCubeView::DrawHandle(TPaintCanvas& Canvas) const {
    const TProjected foot = Project(Projection(), HandleFoot(*cut_));
    const TPointF knob = *HandleKnob();
    Canvas.Pen->Color = kTextColour;
    Canvas.Pen->Width = 2;
    Canvas.MoveTo(foot.X, foot.Y);
    Canvas.LineTo(knob.X, knob.Y);
    Canvas.Pen->Width = 1;
    Canvas.Brush->Color = 0x00A0FF;
    std::vector<TPointF> round;
    for (int i = 0; i < 16; ++i)
        round.push_back({knob.X + kKnobRadius * std::cos(i * kPi / 8), knob.Y + kKnobRadius * std::sin(i * kPi / 8)});
    Canvas.Polygon(round);
}

void TCubeView::ChooseNormal(const std::array<double, 3>& Normal) {
    if (const std::optional<TPlane> plane = PlaneAlong(Normal[0], Normal[1], Normal[2], cut_->Position))
        OnPlaneChosen.Raise(this, *plane);
}

void TCubeView::Tilt(double Right, double Up, double Degrees) {
    if (!cut_) return;
    // The normal turned by exactly Degrees towards the screen direction (Right, Up), about the
    // axis square to both; a normal pointing that way already turns towards the viewer.
    const std::array<double, 3> v = OnScreen(orientation_, cut_->Normal);
    const double along = Right * v[0] + Up * v[1];
    std::array<double, 3> towards{Right - along * v[0], Up - along * v[1], -along * v[2]};
    double length = std::sqrt(towards[0] * towards[0] + towards[1] * towards[1] + towards[2] * towards[2]);
    if (length < 1e-9) towards = {0, 0, 1}, length = 1;
    const double angle = Degrees * kPi / 180, c = std::cos(angle), s = std::sin(angle);
    ChooseNormal(InCube(orientation_, {c * v[0] + s * towards[0] / length, c * v[1] + s * towards[1] / length,
                                       c * v[2] + s * towards[2] / length}));
}

void TCubeView::FormKeyDown(TObject*, std::uint16_t& Key) {
    if (!ShiftDown()) return;
    switch (Key) {
        case VK_LEFT: Tilt(-1, 0, 1); break;
        case VK_RIGHT: Tilt(1, 0, 1); break;
        case VK_UP: Tilt(0, 1, 1); break;
        case VK_DOWN: Tilt(0, -1, 1); break;
        case VK_PRIOR: Tilt(0, 1, 15); break;
        case VK_NEXT: Tilt(0, -1, 15); break;
        default: return;
    }
    Key = 0;
}

void TCubeView::PaintBox1MouseDown(TObject*, TMouseButton Button, int X, int Y) {
    if (Button != mbLeft) return;
    const std::optional<TPointF> knob = HandleKnob();
    tilting_ = knob && std::hypot(X - knob->X, Y - knob->Y) <= kKnobReach;
    dragging_ = !tilting_;
    dragX_ = X;
    dragY_ = Y;
}

void TCubeView::PaintBox1MouseMove(TObject*, int X, int Y) {
    if (tilting_) {
        // The knob follows the pointer: the normal turned so that the handle's end lands under
        // it, keeping the side of the screen it points to; past the handle's reach it lies flat.
        const TCubeProjection view = Projection();
        const TProjected foot = Project(view, HandleFoot(*cut_));
        const double reach = kHandleLength * view.Scale;
        double x = (X - foot.X) / reach, y = (foot.Y - Y) / reach;
        const double flat = std::hypot(x, y);
        if (flat > 1) x /= flat, y /= flat;
        const double depth = std::sqrt(std::max(0.0, 1 - x * x - y * y));
        const bool towardsViewer = OnScreen(orientation_, cut_->Normal)[2] >= 0;
        ChooseNormal(InCube(orientation_, {x, y, towardsViewer ? depth : -depth}));
        return;
    }
    if (!dragging_) return;
    orientation_ = Turned(orientation_, X - dragX_, Y - dragY_);
    dragX_ = X;
    dragY_ = Y;
    PaintBox1->Repaint();
}

void TCubeView::PaintBox1MouseUp(TObject*, TMouseButton Button, int, int) {
    if (Button == mbLeft) dragging_ = tilting_ = false;
}

void TCubeView::PaintBox1DblClick(TObject*) {
    orientation_ = DefaultOrientation();
    PaintBox1->Repaint();
}
