#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Colour.h"
#include "Cut.h"
#include "CutLines.h"
#include "CutMarks.h"
#include "PictureColours.h"
#include "forms/Event.h"
#include "forms/Forms.h"

// Writes row y of the cut perpendicular to `Axis` at coordinate C into Draw2D's raster, one
// PutPixel per pixel from the left. Rez_RGB draws the whole cut with it, row by row.
void PaintCutRow(TAxis Axis, std::uint8_t C, std::int32_t y);
// PaintCutRow compiled for baseline x86-64, and with AVX2 (vectorised); PaintCutRow takes the
// latter where the processor has it.
void PaintCutRowBaseline(TAxis Axis, std::uint8_t C, std::int32_t y);
void PaintCutRowAvx2(TAxis Axis, std::uint8_t C, std::int32_t y);
bool CanPaintCutRowAvx2();

// Writes row y of the picture of a plane that is not an axis cut into Draw2D's raster: the
// colours Map gives, and Background, marked transparent, where the plane is outside the cube.
void PaintTiltedRow(const TCutMap& Map, TColor Background, std::int32_t y);
void PaintTiltedRowBaseline(const TCutMap& Map, TColor Background, std::int32_t y);
void PaintTiltedRowAvx2(const TCutMap& Map, TColor Background, std::int32_t y);

// How the colours of the axis cut at C are made, as the lines take it.
TAxisColours AxisColoursOf(TAxis Axis, std::uint8_t C);
// Over begun for Lines over the picture of Plane, to be drawn with it by DrawPlane: itself, or
// null for no lines.
TLinesOverRows* BeginLines(TLinesOverRows& Over, TLines Lines, const TPlane& Plane);

// Draws the picture of Plane into Draw2D's raster, which is 256 x 256, row by row from the top
// with a repaint after every 16th row and at the end: an axis cut by PaintCutRow, any other
// plane by PaintTiltedRow. Marks, if given (found for Plane), are drawn with it: over each row of
// an axis cut as it is made, over each band of any other plane's picture as the band is drawn,
// so that each repaint shows them. Lines, if given (see BeginLines), are drawn over each row
// after its marks: an axis cut's with the row, any other plane's with the band below the row.
// Seen with a deficiency, each band is shown as seen at its moment; an axis cut seen so, marked
// or with lines has its rows made on helper threads.
void DrawPlane(const TPlane& Plane, const TCutMarks* Marks = nullptr, TLinesOverRows* Lines = nullptr);

// Draws Lines over the picture of Plane in Draw2D's raster, found from the colours it was drawn
// in (whatever View As shows), each line pixel black or white against what it covers, labelled
// where there is room. Returns where the lines pass and their labels.
struct TDrawnLines {
    TLineMap Map;
    std::vector<TLineLabel> Labels;
};
// Over, if given, holds the lines drawn over the rows as Plane was drawn; where it has them all,
// only their labels are left to draw, and Spare (lines drawn before, no longer wanted) lends it
// its memory for the next cut.
TDrawnLines DrawLinesOver(TLines Lines, const TPlane& Plane, TLinesOverRows* Over = nullptr, TLineMap Spare = {});
// Draws the marks found over the picture in Draw2D's raster (see TCutMarks, MarkPixel) and
// shows the rows marked; the raster's true colours are kept.
void DrawMarks(const TCutMarks& Marks);

// The coordinate of the cut that a text gives: the integer it reads as, modulo 256.
std::uint8_t CoordinateOf(const std::string& text);
// The coordinate Step away from the one the text gives, held within 0..255.
std::uint8_t SteppedCoordinate(const std::string& text, int Step);

// The window the user works the program with: the axis the cut is perpendicular to, the
// coordinate of the cut, Start and Exit.
class TControlPanel : public TForm {
public:
    TButton* Button1 = nullptr;
    TButton* Button2 = nullptr;
    TStaticText* StaticText1 = nullptr;
    TRadioButton* RedButton = nullptr;
    TRadioButton* GreenButton = nullptr;
    TRadioButton* BlueButton = nullptr;
    TStaticText* StaticText2 = nullptr;
    TEdit* EditCoor = nullptr;
    TStaticText* StaticText3 = nullptr;
    TStaticText* StaticText4 = nullptr;
    TStaticText* StaticText5 = nullptr;

    // Creates the drawing window and makes it the white 256 x 256 view of the cut.
    void SetDraw2D(TObject* Sender);
    // Renders the cut of the RGB cube chosen by the axis buttons and the coordinate.
    void Rez_RGB(TObject* Sender);
    // Hides the drawing window and ends the program at once.
    void Finish(TObject* Sender);

    // Draws Plane and shows its position in the coordinate box: an axis cut as Start does,
    // with its axis button checked, any other plane through its own loop.
    void ShowPlane(const TPlane& Plane);

    // Raised after every render with the cut drawn and the bitmap it was drawn into, which
    // lives as long as the drawing window.
    TEvent<TPlane, TBitmap> OnCutRendered;

    // Shows the picture, and the cube view with it, as seen with Vision: the picture menu's
    // "View As". Raises OnViewAsChanged, so that any other window showing pictures follows.
    void ViewAs(colour::Vision Vision);
    // Raised after the view has changed, the drawing window's picture already shown anew.
    TEvent<colour::Vision> OnViewAsChanged;

    // Opens the cube view, or brings it to the front when it is open: the picture menu's
    // "Cube View".
    void OpenCubeView(TObject* Sender);

    // In the coordinate box Enter presses Start, and Up, Down, Page Up and Page Down move the
    // cut by 1 or 16 and render it.
    void EditCoorKeyDown(TObject* Sender, std::uint16_t& Key);
    // The wheel over the picture moves the cut by 1 a notch and renders it.
    void PictureMouseWheel(TObject* Sender, int WheelDelta);

    // F6 moves between the two windows: here it activates the drawing window ...
    void FormKeyDown(TObject* Sender, std::uint16_t& Key);
    // ... and there, as the picture menu's "Control Panel", this window, shown again if it was
    // closed.
    void ActivateControlPanel(TObject* Sender);

    // The picture menu's "Open Picture...": asks for a picture and opens it.
    void ChoosePicture(TObject* Sender);
    // Opens a picture in the picture window, made and wired the first time.
    void OpenPicture(const std::string& FileName);
    // A picture dropped on any of the windows is opened (the first, if several are).
    void DropFiles(TObject* Sender, const std::vector<std::string>& FileNames);
    // The picture menu's "Picture": brings the picture window back, once a picture is open.
    void ShowPictureWindow(TObject* Sender);
    // Moves the cut along its normal to pass through the colour (0xRRGGBB) and renders it.
    void MoveCutThrough(TObject* Sender, std::uint32_t Rgb);
    // The lines drawn over the cut: the picture menu's "Lines", numbered as TLines is. Choosing
    // renders the cut again, if one has been drawn, with the lines chosen.
    void ChooseLines(TObject* Sender, int Index);
    TLines Lines() const { return lines_; }
    // Where the last render drew its lines (an empty map when it drew none).
    const TLineMap& DrawnLines() const { return drawnLines_; }
    const std::vector<TLineLabel>& DrawnLabels() const { return drawnLabels_; }

    // The picture menu's "Show Picture's Colours": marks the open picture's colours near the
    // cut on it, or takes the marks away, and renders the cut again.
    void ShowPictureColours(TObject* Sender);
    bool ShowingPictureColours() const { return showMarks_; }
    // The places the last render marked (none when it marked none).
    const std::vector<TMarkedPlace>& DrawnMarks() const { return marks_.Places(); }

    // Tells the windows of the plane just drawn by DrawPlane, with the lines chosen drawn over it.
    void Rendered(const TPlane& Plane);
    // The cut on screen; none before the first render.
    std::optional<TPlane> DrawnCut() const { return drawn_; }

protected:
    void LoadDefinition() override;

private:
    TAxis CheckedAxis() const;
    // Moves the coordinate in the box at once and leaves the render until the input waiting
    // has been handled, so that a burst of notches or key repeats renders once.
    void StepCoor(int Step);
    // Renders the cut the box gives, along the normal of the plane on screen if that is
    // tilted, else perpendicular to the checked axis; unless that is the one on screen.
    void RenderStepped(TObject* Sender);
    // The marks of the open picture's colours for Plane, found, while they are shown; none while
    // they are not or no picture is open.
    const TCutMarks* MarksFor(const TPlane& Plane);
    // Draws Plane with what goes over it, and tells the windows (see Rendered).
    void Render(const TPlane& Plane);
    // The "Plane" presets, at the coordinate in the box, added to a menu by AddChoice.
    template <class AddChoice>
    void AddPlanePresets(AddChoice Add);
    // Draws Plane once the input waiting has been handled, so that a drag renders the latest
    // plane asked for and queues nothing behind the pointer.
    void ChoosePlane(const TPlane& Plane);
    void RenderChosen(TObject* Sender);

    // After a render: the lines chosen over the picture, found from its true colours, then
    // shown.
    void DrawLinesOverCut();
    // Then the open picture's colours near the cut, if they are shown.
    void DrawMarksOverCut();
    // Draws the cut on screen again, if there is one, and tells the windows.
    void RenderAgain();
    // The picture whose colours are marked: none before one is open.
    const TPictureColours* OpenColours() const;

    std::optional<TPlane> drawn_;
    bool renderQueued_ = false;
    std::optional<TPlane> chosen_;  // the plane a render is queued for
    TLines lines_ = TLines::None;
    TLinesOverRows linesOver_;  // drawn over the rows of the plane being drawn
    TLineMap drawnLines_;
    std::vector<TLineLabel> drawnLabels_;
    bool showMarks_ = true;
    TCutMarks marks_;
};

extern TControlPanel* ControlPanel;
