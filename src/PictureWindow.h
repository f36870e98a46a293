#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Colour.h"
#include "Cut.h"
#include "PictureColours.h"
#include "forms/Event.h"
#include "forms/Forms.h"
#include "forms/Image.h"
#include "forms/PictureReader.h"

// A picture small enough to show: the opened one sampled down to at most kShownSide pixels on
// its longer side, each pixel a word 0xAARRGGBB.
struct TShownPicture {
    static constexpr int kShownSide = 1024;
    int Width = 0;
    int Height = 0;
    std::vector<std::uint32_t> Pixels;
};
// The picture sampled (nearest pixel, nothing mixed: every colour shown is the picture's own)
// down to fit kShownSide, or as it is when it fits already.
TShownPicture SampledPicture(const TArgbPixels& Pixels);

// Counts the colours of a decoded picture into Counter on the task's threads, telling the
// task's progress; false when the task was cancelled first.
bool CountPictureColours(TColourCounter& Counter, const TArgbPixels& Pixels, TReadTask& Task);

// The window showing the picture the user opened, fitted to it: the pixels whose colour lies
// near the plane it is told of highlighted, the others dimmed; the hint tells a pixel's own
// colour, a click picks it. The picture is shown as seen with the vision the drawing window's
// is.
class TPictureWindow : public TForm {
public:
    TImage* Image1 = nullptr;
    TStaticText* StaticText1 = nullptr;

    void FormCreate(TObject* Sender);

    // Opens the picture: it is read and counted off the event loop, the progress shown here,
    // and replaces the one shown once it is complete; a picture that cannot be opened is told
    // of in a message box naming the file and the reason, and nothing else changes. An open
    // still under way is cancelled.
    void OpenPicture(const std::string& FileName);
    // Whether an open is under way, and whether any of its workers (those of cancelled opens
    // too) still runs.
    bool Opening() const { return reader_.Busy(); }
    bool Reading() const { return reader_.Running() > 0; }

    // The file of the picture shown, its colours and the picture as shown; empty before the
    // first.
    const std::string& FileName() const { return fileName_; }
    const TPictureColours& Colours() const { return *colours_; }
    const TShownPicture& Shown() const { return shown_; }

    // Highlights the pixels near Plane, dims the others.
    void ShowPlane(const TPlane& Plane);
    // Shows the picture, highlighted and dimmed as it is, as seen with Vision; the hint tells
    // each pixel's own colour and, away from Normal, that colour as seen.
    void SetViewAs(colour::Vision Vision);
    colour::Vision ViewAs() const { return vision_; }

    // Raised once a newly opened picture is shown, with its colours.
    TEvent<TPictureColours> OnPictureOpened;

    // The file's name without its folder, e.g. "photo.jpg"; empty before the first picture.
    std::string PictureName() const;

    // Told of a click on a pixel with a colour, with that colour (0xRRGGBB).
    std::function<void(TObject* Sender, std::uint32_t Rgb)> OnPickColour;

    void Image1PixelClick(TObject* Sender, int X, int Y);
    void ShowProgress(const std::string& Line);

protected:
    void LoadDefinition() override;

private:
    void Paint();

    TPictureReader reader_;
    std::string fileName_;
    std::shared_ptr<const TPictureColours> colours_ = std::make_shared<TPictureColours>();
    TShownPicture shown_;
    TBitmap ownColours_;  // the shown picture in its own colours, for the hint
    std::optional<TPlane> plane_;
    colour::Vision vision_ = colour::Vision::Normal;
};

extern TPictureWindow* PictureWindow;
