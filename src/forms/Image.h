#pragma once

#include <functional>
#include <string>
#include <vector>

#include "forms/Controls.h"
#include "forms/Graphics.h"
#include "forms/Property.h"

class ImageWidget;

// Called with the pixel a hint is about to tell of and the hint's text, which the handler may
// change; lines are parted by '\n'.
using TPixelHintEvent = std::function<void(TObject* Sender, int X, int Y, std::string& Hint)>;

// Shows a bitmap unscaled, its top-left pixel at the control's top-left corner. On a screen with
// a device pixel ratio each bitmap pixel is a sharp block of device pixels.
class TImage : public TControl {
    // Made before the picture, its widget keeps a reference to where the picture lives.
    friend class ImageWidget;

    TPicture picture_;
    std::string proposedFileName_;

    ImageWidget* View() const;
    bool GetShowPixelHint() const;
    void SetShowPixelHint(bool show);
    bool GetPictureMenu() const;
    void SetPictureMenu(bool menu);
    bool GetProportional() const;
    void SetProportional(bool proportional);
    const TBitmap* GetHintColours() const;
    void SetHintColours(const TBitmap* colours);
    std::string GetTransparentHint() const;
    void SetTransparentHint(const std::string& hint);
    std::string GetProposedFileName() const { return proposedFileName_; }
    void SetProposedFileName(const std::string& name) { proposedFileName_ = name; }

public:
    TImage(TComponent* Owner, TWinControl* Parent);

    // True: resting the mouse on the picture shows the pixel's position and colour as a hint,
    // e.g. "x 12, y 200 — R 128, G 12, B 200 — #800CC8".
    Property<bool, &TImage::GetShowPixelHint, &TImage::SetShowPixelHint> ShowPixelHint{this};
    // True: a context menu copies the picture to the clipboard or saves it to a file chosen in
    // a dialog (see TPicture::SaveToFile); Ctrl+C and Ctrl+S in the image's window do the same.
    Property<bool, &TImage::GetPictureMenu, &TImage::SetPictureMenu> PictureMenu{this};
    // The file name, without a folder, that saving the picture proposes; empty: the window's
    // caption with ".png".
    Property<std::string, &TImage::GetProposedFileName, &TImage::SetProposedFileName>
        ProposedFileName{this};
    // The hint over a transparent pixel of the bitmap (see TBitmap::OpacityLine); empty: the
    // pixel's position and colour, as over any other.
    Property<std::string, &TImage::GetTransparentHint, &TImage::SetTransparentHint> TransparentHint{this};
    // Called for whole notches of the mouse wheel turned over the image.
    TMouseWheelEvent OnMouseWheel;
    // Called before the pixel hint is shown: the program can change what it says.
    TPixelHintEvent OnPixelHint;
    // True: the picture is scaled to fit the control, keeping its shape, in its middle, each of
    // its pixels a sharp block (nothing smoothed); false: unscaled at the top-left corner.
    Property<bool, &TImage::GetProportional, &TImage::SetProportional> Proportional{this};
    // The bitmap, of the picture's size, whose colours the hint tells of; none: the picture's
    // own. For a picture shown in colours other than its own. It must outlive its use here.
    Property<const TBitmap*, &TImage::GetHintColours, &TImage::SetHintColours> HintColours{this};
    // Called when the left mouse button is pressed on the picture, with the bitmap pixel under
    // the mouse: X its column, Y its row.
    std::function<void(TObject* Sender, int X, int Y)> OnPixelClick;
    // Called as each paint of the picture begins, before it puts anything on the screen: the
    // screen shows what the paints before it put there.
    TNotifyEvent OnPaintBegin;

    TPicture* const Picture = &picture_;
    TCanvas* const Canvas = Picture->Bitmap->Canvas;

    // Puts the rows of the bitmap written since they were last shown on the screen now, and
    // anything else the control has waiting to be painted.
    void Repaint() override;

    // Adds a command at the end of the image's context menu (made if there is none yet).
    // ShortCut names the key that gives the command anywhere in the image's window, the menu
    // shown or not, e.g. "Ctrl+Shift+C" or "F6"; empty for none. The menu shows it beside the
    // caption.
    void AddMenuCommand(const std::string& Caption, const std::string& ShortCut, TNotifyEvent OnClick);
    // Adds a command to the context menu's submenu titled Submenu, made at the menu's end if
    // there is none yet.
    void AddSubmenuCommand(const std::string& Submenu, const std::string& Caption, TNotifyEvent OnClick);
    // Adds a command at the end of the submenu Submenu of the context menu (made at the menu's
    // end if there is none yet). Checked tells, each time the submenu opens, whether the command
    // shows a check mark.
    void AddMenuChoice(const std::string& Submenu, const std::string& Caption, TNotifyEvent OnClick,
                       std::function<bool()> Checked);

    // Adds a line at the end of the context menu that parts the commands added before it from
    // those added after.
    void AddMenuSeparator();

    // Adds a command with a check mark at the end of the context menu, as AddMenuCommand does.
    // Checked and Enabled tell, each time the menu opens, whether it shows the check mark and
    // whether it can be chosen; its key does nothing while Enabled says no.
    void AddMenuToggle(const std::string& Caption, const std::string& ShortCut, TNotifyEvent OnClick,
                       std::function<bool()> Checked, std::function<bool()> Enabled);

    // The bitmap pixel under the mouse, in X (column) and Y (row); false when the mouse is not
    // over the bitmap or another window covers it there. While a command chosen in the context
    // menu runs, the pixel the menu was opened at.
    bool MousePixel(int& X, int& Y) const;
};
