#include "Control_Panel.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "CubeView.h"
#include "Graph2d.h"
#include "SeenPicture.h"
#include "PictureColours.h"
#include "PictureWindow.h"
#include "forms/Lifetime.h"
#include "forms/OpenDialog.h"
#include "forms/RunTime.h"

TControlPanel* ControlPanel = nullptr;

std::uint8_t CoordinateOf(const std::string& text) {
    // Any text yields a coordinate: the low 8 bits of the integer it reads as.
    return CoordinateOf(TextToInteger(text).value);
}

std::uint8_t SteppedCoordinate(const std::string& text, int Step) {
    return SteppedCoordinate(CoordinateOf(text), Step);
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
    // The menu in groups: the picture's and the colour's commands come first; then what the
    // picture shows and the windows beside it; then the picture opened.
    Draw2D->Image1->AddMenuSeparator();
    AddPlanePresets([](auto... Choice) { Draw2D->Image1->AddMenuChoice(Choice...); });
    Draw2D->Image1->AddMenuCommand("Cube View", "Ctrl+3", Handler(this, &TControlPanel::OpenCubeView));
    static const char* const kLineChoices[] = {"None", "Lightness", "Hue", "Chroma"};
    for (int choice = 0; choice < 4; ++choice)
        Draw2D->Image1->AddMenuChoice(
            "Lines", kLineChoices[choice], [this, choice](TObject* Sender) { ChooseLines(Sender, choice); },
            [this, choice] { return static_cast<int>(lines_) == choice; });
    // Closing this window only hides it: the drawing window's menu and F6 bring it back.
    Draw2D->Image1->AddMenuCommand("Control Panel", "F6",
                                   Handler(this, &TControlPanel::ActivateControlPanel));
    // Off the cube a tilted cut shows nothing to tell of or copy.
    Draw2D->Image1->TransparentHint = "outside the cube";
    // The cube view, while it is open, shows every cut drawn.
    OnCutRendered.Add([](TObject*, const TPlane& Cut, const TBitmap& Bitmap) {
        if (CubeView) CubeView->ShowCut(Cut, Bitmap);
    });

    // The picture, and the cube view that paints from it, as seen with a deficiency.
    for (colour::Vision vision : colour::kVisions)
        Draw2D->Image1->AddMenuChoice("View As", colour::VisionCaption(vision),
                                      [this, vision](TObject*) { ViewAs(vision); },
                                      [vision] { return Draw2D->ViewAs() == vision; });
    OnViewAsChanged.Add([this](TObject*, colour::Vision) {
        if (CubeView && drawn_) CubeView->ShowCut(*drawn_, *Draw2D->Image1->Picture->Bitmap);
    });
    // The picture window, while there is one, shows its picture as seen too.
    OnViewAsChanged.Add([](TObject*, colour::Vision Vision) {
        if (PictureWindow) PictureWindow->SetViewAs(Vision);
    });

    // A picture: opened from the menu, by a drop on any window, or from the command line.
    Draw2D->Image1->AddMenuSeparator();
    Draw2D->Image1->AddMenuCommand("Open Picture\u2026", "Ctrl+O", Handler(this, &TControlPanel::ChoosePicture));
    Draw2D->Image1->AddMenuCommand("Picture", "", Handler(this, &TControlPanel::ShowPictureWindow));
    Draw2D->Image1->AddMenuToggle(
        "Show Picture's Colours", "Ctrl+M", Handler(this, &TControlPanel::ShowPictureColours),
        [this] { return showMarks_; }, [this] { return OpenColours() != nullptr; });
    // The hint tells how many of the picture's pixels have the colour under the pointer or one
    // near it.
    Draw2D->Image1->OnPixelHint = [this, base = Draw2D->Image1->OnPixelHint](TObject* Sender, int X, int Y,
                                                                              std::string& Hint) {
        if (base) base(Sender, X, Y, Hint);
        if (const TPictureColours* colours = OpenColours()) {
            const colour::Srgb8 c = Draw2D->TrueColour(X, Y);
            const std::uint32_t rgb = std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
            // Appended in two steps: GCC 12 at -O3 warns falsely of overlap on "\n" + a temporary.
            Hint += '\n';
            Hint += PixelsOfPictureText(colours->PixelsAround(rgb), PictureWindow->PictureName());
        }
    };
    Draw2D->OnDropFiles = Handler(this, &TControlPanel::DropFiles);
    OnDropFiles = Handler(this, &TControlPanel::DropFiles);
    // The picture window, while there is one, shows the picture against every cut drawn.
    OnCutRendered.Add([](TObject*, const TPlane& Cut, const TBitmap&) {
        if (PictureWindow) PictureWindow->ShowPlane(Cut);
    });
}

void TControlPanel::ViewAs(colour::Vision Vision) {
    // The view the picture is in, chosen again, changes nothing: what is over it stays once.
    if (Vision == Draw2D->ViewAs()) return;
    Draw2D->SetViewAs(Vision);
    // The picture is shown anew from its true colours: what was drawn over it, again, the marks
    // under the lines as a render draws them.
    if (drawn_) {
        DrawMarksOverCut();
        DrawLinesOverCut();
    }
    // Saving saves what is shown, under a name that says how it was seen.
    if (drawn_) Draw2D->Image1->ProposedFileName = SeenFileName(SaveName(*drawn_), Vision);
    OnViewAsChanged.Raise(this, Vision);
}

void TControlPanel::ChoosePicture(TObject*) {
    OpenPictureDialog(*Draw2D->Image1, [this](const std::string& FileName) { OpenPicture(FileName); });
}

void TControlPanel::OpenPicture(const std::string& FileName) {
    if (!PictureWindow) {
        Application->CreateForm(PictureWindow);
        PictureWindow->OnPickColour = Handler(this, &TControlPanel::MoveCutThrough);
        PictureWindow->OnDropFiles = Handler(this, &TControlPanel::DropFiles);
        // The marks on the cut are the new picture's.
        PictureWindow->OnPictureOpened.Add([this](TObject*, const TPictureColours&) { RenderAgain(); });
        PictureWindow->Image1->AddMenuCommand("Open Picture\u2026", "Ctrl+O",
                                              Handler(this, &TControlPanel::ChoosePicture));
        if (drawn_) PictureWindow->ShowPlane(*drawn_);
        // The cube view, while it is open, shows the colours of the picture opened last.
        PictureWindow->OnPictureOpened.Add([](TObject*, const TPictureColours& Colours) {
            if (CubeView) CubeView->ShowColours(Colours);
        });
        PictureWindow->SetViewAs(Draw2D->ViewAs());
    }
    PictureWindow->OpenPicture(FileName);
}

void TControlPanel::DropFiles(TObject*, const std::vector<std::string>& FileNames) {
    if (!FileNames.empty()) OpenPicture(FileNames.front());
}

void TControlPanel::ShowPictureWindow(TObject*) {
    if (PictureWindow && !PictureWindow->FileName().empty()) PictureWindow->SetFocus();
}

void TControlPanel::MoveCutThrough(TObject*, std::uint32_t Rgb) {
    // Along the normal of the cut on screen, or of the one the panel is set to before the first.
    const TPlane cut = drawn_.value_or(AxisPlane(CheckedAxis(), CoordinateOf(EditCoor->Text)));
    EditCoor->Text = std::to_string(PlaneThrough(cut, CubePointOf(Rgb)).Position);
    Rez_RGB(this);
}

template <class AddChoice>
void TControlPanel::AddPlanePresets(AddChoice Add) {
    for (const TPlanePreset& preset : kPlanePresets) {
        const std::array<double, 3> normal = preset.Normal;
        Add("Plane", preset.Caption,
            [this, normal](TObject*) {
                ShowPlane(*PlaneAlong(normal[0], normal[1], normal[2], CoordinateOf(EditCoor->Text)));
            },
            [this, normal] { return drawn_ && HasNormal(*drawn_, normal); });
    }
}

void TControlPanel::ChoosePlane(const TPlane& Plane) {
    const bool queued = chosen_.has_value();
    chosen_ = Plane;
    if (!queued) Application->QueueHandler(Handler(this, &TControlPanel::RenderChosen), this);
}

void TControlPanel::RenderChosen(TObject*) {
    const std::optional<TPlane> plane = std::exchange(chosen_, std::nullopt);
    if (plane && plane != drawn_) ShowPlane(*plane);
}

void TControlPanel::OpenCubeView(TObject*) {
    if (!CubeView) {
        Application->CreateForm(CubeView);
        // The wheel over the cube sweeps the cut as it does over the picture.
        CubeView->PaintBox1->OnMouseWheel = Handler(this, &TControlPanel::PictureMouseWheel);
        CubeView->OnDropFiles = Handler(this, &TControlPanel::DropFiles);
        CubeView->OnPlaneChosen.Add([this](TObject*, const TPlane& Plane) { ChoosePlane(Plane); });
        AddPlanePresets([](auto... Choice) { CubeView->PaintBox1->AddMenuChoice(Choice...); });
        if (drawn_) CubeView->ShowCut(*drawn_, *Draw2D->Image1->Picture->Bitmap);
        if (PictureWindow) CubeView->ShowColours(PictureWindow->Colours());
    }
    CubeView->SetFocus();
}

void TControlPanel::Rez_RGB(TObject*) {
    const std::uint8_t c = CoordinateOf(EditCoor->Text);
    const TAxis axis = CheckedAxis();
    Render(AxisPlane(axis, c));
}

TAxisColours AxisColoursOf(TAxis Axis, std::uint8_t C) {
    const TPictureAxes axes = PictureAxes(Axis);
    return {static_cast<int>(Axis), static_cast<int>(axes.Across), static_cast<int>(axes.Down), C};
}

TLinesOverRows* BeginLines(TLinesOverRows& Over, TLines Lines, const TPlane& Plane) {
    if (const std::optional<TAxis> axis = AxisOf(Plane))
        Over.Begin(Lines, AxisColoursOf(*axis, Plane.Position));
    else
        Over.BeginPicture(Lines);
    return Lines == TLines::None ? nullptr : &Over;
}

void TControlPanel::Render(const TPlane& Plane) {
    const TCutMarks* marks = MarksFor(Plane);
    DrawPlane(Plane, marks, BeginLines(linesOver_, lines_, Plane));
    Rendered(Plane);
}

void DrawPlane(const TPlane& Plane, const TCutMarks* Marks, TLinesOverRows* Lines) {
    TImage& image = *Draw2D->Image1;
    if (Marks && Marks->Empty()) Marks = nullptr;
    if (const std::optional<TAxis> axis = AxisOf(Plane)) {
        // An axis cut lies inside the cube in every pixel.
        image.Picture->Bitmap->DropTransparency();
        const colour::AxisCutSeen::RowOverlay over = [Marks, Lines](int y, std::uint8_t* Bgr) {
            if (Marks) Marks->DrawRow(y, Bgr);
            if (Lines) Lines->DrawRow(y, Bgr);
        };
        if (Draw2D->AxisCutComing(*axis, Plane.Position, Marks || Lines ? &over : nullptr,
                                  Lines ? TLinesOverRows::kRowsAPart : 0)) {
            // Seen with a deficiency, marked or with lines, the rows as shown come from helper
            // threads, and each band is shown at the moment its rows in true colours would be.
            for (std::int32_t y = 0; y < 256; y += 16) {
                Draw2D->AxisRowsSeen(y + 1);
                image.Repaint();
                // Before the next band's rows are waited for.
                if (Lines) Lines->RowsShown(y + 1);
            }
            Draw2D->AxisCutDrawn(*axis, Plane.Position);
        } else {
            for (std::int32_t y = 0; y < 256; ++y) {
                PaintCutRow(*axis, Plane.Position, y);
                // The render holds the event loop, so these repaints are all the user sees of it.
                if (y % 16 == 0) image.Repaint();
            }
            Draw2D->AxisCutDrawn(*axis, Plane.Position);
            // A raster of another size than the cut's: the marks over the finished picture, and
            // the lines left to be drawn over them after.
            if (Marks) DrawMarks(*Marks);
        }
    } else {
        const TCutMap map = CutMap(Plane);
        // Off the cube the picture shows the window behind it.
        const TColor background = ColorToRGB(Draw2D->Color);
        // Each band shown as seen and with its marks and lines over it: the band's true colours
        // kept first. A row's lines wait for the row below it, and so come with the next band
        // for the last row of each.
        TBitmap& bitmap = *image.Picture->Bitmap;
        // The lines over the rows are those of a 256 x 256 picture; over any other, they are left
        // to be drawn once it is.
        if (bitmap.Width != 256 || bitmap.Height != 256) Lines = nullptr;
        std::int32_t lined = 0;
        const auto bandDrawn = [&](std::int32_t top, std::int32_t bottom) {
            if (!Marks && !Lines) return Draw2D->BandDrawn(top, bottom);
            Draw2D->BandDrawnToOverlay(top, bottom);
            for (std::int32_t y = top; Marks && y < bottom; ++y)
                if (Marks->RowMarked(y)) Marks->DrawRow(y, reinterpret_cast<std::uint8_t*>(bitmap.ScanLine(y)));
            if (!Lines) return;
            const auto* inside = reinterpret_cast<const std::uint8_t*>(
                bitmap.HasTransparency() ? std::as_const(bitmap).OpacityLine(0) : nullptr);
            Lines->PictureRows(Draw2D->TrueBits(), Draw2D->TrueBytesPerLine(), inside, top, bottom);
            for (const std::int32_t end = bottom < bitmap.Height ? bottom - 1 : bottom; lined < end; ++lined)
                Lines->DrawRow(lined, reinterpret_cast<std::uint8_t*>(bitmap.ScanLine(lined)));
        };
        std::int32_t drawn = 0;
        for (std::int32_t y = 0; y < 256; ++y) {
            PaintTiltedRow(map, background, y);
            if (y % 16 == 0) {
                bandDrawn(drawn, y + 1);
                drawn = y + 1;
                image.Repaint();
            }
        }
        bandDrawn(drawn, 256);
    }
    image.Repaint();
}

void TControlPanel::ShowPlane(const TPlane& Plane) {
    EditCoor->Text = std::to_string(Plane.Position);
    if (const std::optional<TAxis> axis = AxisOf(Plane)) {
        (*axis == TAxis::Red ? RedButton : *axis == TAxis::Green ? GreenButton : BlueButton)->Checked = true;
        Rez_RGB(this);
        return;
    }
    Render(Plane);
}

void TControlPanel::Rendered(const TPlane& Plane) {
    drawn_ = Plane;
    // The lines chosen over the picture as it is shown, with the picture's colours marked on it.
    DrawLinesOverCut();
    // What the picture now shows, told to screen readers and proposed as the name to save it by.
    Draw2D->Image1->AccessibleDescription = CutDescription(*drawn_);
    Draw2D->Image1->ProposedFileName = SeenFileName(SaveName(*drawn_), Draw2D->ViewAs());
    OnCutRendered.Raise(this, *drawn_, *Draw2D->Image1->Picture->Bitmap);
}

void TControlPanel::ChooseLines(TObject* Sender, int Index) {
    lines_ = static_cast<TLines>(Index);
    (void)Sender;
    // The cut on screen again, axis or tilted, with the lines chosen.
    RenderAgain();
}

void TControlPanel::RenderAgain() {
    if (const std::optional<TPlane> plane = drawn_) Render(*plane);
}

void TControlPanel::ShowPictureColours(TObject*) {
    showMarks_ = !showMarks_;
    RenderAgain();
}

const TPictureColours* TControlPanel::OpenColours() const {
    return PictureWindow && !PictureWindow->FileName().empty() ? &PictureWindow->Colours() : nullptr;
}

const TCutMarks* TControlPanel::MarksFor(const TPlane& Plane) {
    const TPictureColours* colours = OpenColours();
    if (!showMarks_ || !colours) {
        marks_.Clear();
        return nullptr;
    }
    marks_.Find(*colours, Plane);
    return &marks_;
}

void TControlPanel::DrawMarksOverCut() {
    if (!drawn_) return;
    if (const TCutMarks* marks = MarksFor(*drawn_)) DrawMarks(*marks);
}

void DrawMarks(const TCutMarks& Marks) {
    if (Marks.Empty()) return;
    Draw2D->OverlayDrawing();
    TBitmap& bitmap = *Draw2D->Image1->Picture->Bitmap;
    // Only the rows with marks are asked for to write in, so that only they are shown again.
    for (int y = 0; y < bitmap.Height; ++y)
        if (Marks.RowMarked(y)) Marks.DrawRow(y, reinterpret_cast<std::uint8_t*>(bitmap.ScanLine(y)));
    Draw2D->Image1->Repaint();
}

void TControlPanel::DrawLinesOverCut() {
    TDrawnLines drawn = DrawLinesOver(lines_, *drawn_, &linesOver_, std::move(drawnLines_));
    drawnLines_ = std::move(drawn.Map);
    drawnLabels_ = std::move(drawn.Labels);
}

TDrawnLines DrawLinesOver(TLines Lines, const TPlane& Plane, TLinesOverRows* Over, TLineMap Spare) {
    TBitmap& bitmap = *Draw2D->Image1->Picture->Bitmap;
    TDrawnLines drawn;
    TLineMap& map = drawn.Map;
    const bool overRows = Over && Over->Complete();
    if (overRows) {
        map = Over->TakeMap(std::move(Spare));
    } else {
        // Found from the colours the cut was drawn in, whatever View As shows, and only where the
        // picture shows the cut (a tilted one leaves the rest transparent).
        const TRasterByte* inside = bitmap.HasTransparency() ? std::as_const(bitmap).OpacityLine(0) : nullptr;
        // An axis cut's colours follow from its axis and coordinate, which spares reading them.
        if (const std::optional<TAxis> axis = AxisOf(Plane))
            map = LinesOf(Lines,
                          {nullptr, bitmap.Width, bitmap.Height, 0, nullptr, AxisColoursOf(*axis, Plane.Position)});
        else
            map = LinesOf(Lines, {Draw2D->TrueBits(), bitmap.Width, bitmap.Height, Draw2D->TrueBytesPerLine(),
                                  reinterpret_cast<const std::uint8_t*>(inside), std::nullopt});
    }
    if (Lines == TLines::None) return drawn;
    // What the lines cover stays kept as the cut's true colours.
    Draw2D->OverlayDrawing();

    TCanvas& canvas = *bitmap.Canvas;
    canvas.Font->Height = -10;
    std::vector<int> widths;
    for (int level = 0; level < LevelCount(Lines); ++level)
        widths.push_back(canvas.TextWidth(LevelText(Lines, level)));
    const int height = canvas.TextHeight("0");
    drawn.Labels = overRows ? PlaceLineLabels(map, Over->RowCounts(), Over->PixelsAbove(), widths, height)
                            : PlaceLineLabels(map, widths, height);
    // Each line pixel black or white, whichever stands out from the colour it covers.
    if (!overRows) DrawLines(map, [&bitmap](int y) { return reinterpret_cast<std::uint8_t*>(bitmap.ScanLine(y)); });
    // A label is centred on a pixel of its line, and is dark where the line is: black. All are
    // read before any label covers the picture.
    std::vector<bool> darkLabel;
    for (const TLineLabel& label : drawn.Labels) {
        const TRasterByte* row = std::as_const(bitmap).ScanLine(label.Top + label.Height / 2);
        darkLabel.push_back(row[3 * (label.Left + label.Width / 2)] == 0);
    }
    for (std::size_t i = 0; i < drawn.Labels.size(); ++i) {
        canvas.Font->Color = darkLabel[i] ? clBlack : clWhite;
        canvas.Font->Halo = darkLabel[i] ? clWhite : clBlack;
        const TLineLabel& label = drawn.Labels[i];
        canvas.TextOut(label.Left, label.Top, LevelText(Lines, label.Level));
    }
    Draw2D->Image1->Repaint();
    return drawn;
}

TAxis TControlPanel::CheckedAxis() const {
    return RedButton->Checked ? TAxis::Red : GreenButton->Checked ? TAxis::Green : TAxis::Blue;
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

void TControlPanel::FormKeyDown(TObject*, std::uint16_t& Key) {
    if (Key != VK_F6) return;
    Draw2D->SetFocus();
    Key = 0;
}

void TControlPanel::ActivateControlPanel(TObject*) { SetFocus(); }

void TControlPanel::PictureMouseWheel(TObject*, int WheelDelta) { StepCoor(WheelDelta / WHEEL_DELTA); }

void TControlPanel::StepCoor(int Step) {
    // Each step moves the box's coordinate now, so that none is lost and Start, pressed after
    // it, draws where the steps have led.
    EditCoor->Text = std::to_string(SteppedCoordinate(EditCoor->Text, Step));
    if (renderQueued_) return;
    renderQueued_ = true;
    Application->QueueHandler(Handler(this, &TControlPanel::RenderStepped), EditCoor);
}

void TControlPanel::RenderStepped(TObject* Sender) {
    renderQueued_ = false;
    const std::uint8_t c = CoordinateOf(EditCoor->Text);
    // A tilted plane moves along its own normal.
    const bool tilted = drawn_ && !AxisOf(*drawn_);
    const TPlane stepped = tilted ? TPlane{drawn_->Normal, c} : AxisPlane(CheckedAxis(), c);
    // Steps past 0 or 255, or steps that cancel out, leave the picture as it is.
    if (drawn_ == stepped) return;
    if (tilted)
        ShowPlane(stepped);
    else
        Rez_RGB(Sender);
}
