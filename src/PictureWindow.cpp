#include "PictureWindow.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

TPictureWindow* PictureWindow = nullptr;

namespace {

// A dimmed pixel keeps a quarter of its colour over a light grey: the highlighted ones stand
// out, and the picture can still be made out.
constexpr std::uint8_t Dimmed(std::uint32_t channel) { return static_cast<std::uint8_t>((channel + 3 * 200) / 4); }
// A fully transparent pixel, which is no colour of the picture, is shown white.
constexpr std::uint32_t kTransparentShown = 0xFFFFFF;

// The file's name without its folder.
std::string BaseName(const std::string& FileName) {
    const std::size_t slash = FileName.find_last_of('/');
    return slash == std::string::npos ? FileName : FileName.substr(slash + 1);
}

// What an open hands back to the event loop from its worker.
struct TOpened {
    TColourCounter Counter;
    TPictureColours Colours;
    TShownPicture Shown;
};

}  // namespace

TShownPicture SampledPicture(const TArgbPixels& Pixels) {
    TShownPicture shown;
    const int longer = std::max(Pixels.Width, Pixels.Height);
    if (longer <= 0) return shown;
    const double scale = std::min(1.0, double(TShownPicture::kShownSide) / longer);
    shown.Width = std::max(1, static_cast<int>(Pixels.Width * scale));
    shown.Height = std::max(1, static_cast<int>(Pixels.Height * scale));
    shown.Pixels.resize(static_cast<std::size_t>(shown.Width) * shown.Height);
    for (int y = 0; y < shown.Height; ++y) {
        // The source pixel under the middle of each shown one.
        const std::uint32_t* row = Pixels.Row(static_cast<int>((y + 0.5) * Pixels.Height / shown.Height));
        for (int x = 0; x < shown.Width; ++x)
            shown.Pixels[static_cast<std::size_t>(y) * shown.Width + x] =
                row[static_cast<int>((x + 0.5) * Pixels.Width / shown.Width)];
    }
    return shown;
}

void TPictureWindow::FormCreate(TObject*) {
    Image1->HintColours = &ownColours_;
    Image1->OnPixelClick = Handler(this, &TPictureWindow::Image1PixelClick);
    // Seen with a deficiency, the hint adds the pixel's own colour as seen.
    Image1->OnPixelHint = [this](TObject*, int X, int Y, std::string& Hint) {
        if (vision_ == colour::Vision::Normal || X >= ownColours_.Width || Y >= ownColours_.Height) return;
        const TRasterByte* own = ownColours_.ScanLine(Y) + 3 * X;
        const colour::Srgb8 seen = colour::Simulate(vision_, {own[2], own[1], own[0]});
        char text[96];
        std::snprintf(text, sizeof text, "\nAs seen with %s: R %u, G %u, B %u \u2014 #%02X%02X%02X",
                      colour::VisionName(vision_), unsigned{seen.r}, unsigned{seen.g}, unsigned{seen.b},
                      unsigned{seen.r}, unsigned{seen.g}, unsigned{seen.b});
        Hint += text;
    };
    reader_.OnProgress = [this](const std::string& line) { ShowProgress(line); };
}

bool CountPictureColours(TColourCounter& Counter, const TArgbPixels& Pixels, TReadTask& Task) {
    const TColourCounter::TRows rows{Pixels.Bits, static_cast<std::size_t>(Pixels.Width),
                                     static_cast<std::size_t>(Pixels.Height), Pixels.WordsPerLine};
    const auto runParts = [&Task](int Parts, const std::function<void(int)>& Run) { Task.RunParts(Parts, Run); };
    const auto going = [&Task](int Percent) {
        Task.Progress(Percent);
        return !Task.Cancelled();
    };
    return Counter.AddRows(rows, Task.Threads(), runParts, going);
}

void TPictureWindow::OpenPicture(const std::string& FileName) {
    auto opened = std::make_shared<TOpened>();
    // On the worker: count the colours, on as many threads as there are, then make their table
    // while sampling the picture for the window.
    auto work = [opened](const TArgbPixels& Pixels, TReadTask& Task) {
        TColourCounter& counter = opened->Counter;
        if (!CountPictureColours(counter, Pixels, Task)) return;
        // The table made and the picture sampled at once.
        Task.RunParts(2, [&](int Part) {
            if (Part == 0)
                opened->Colours = counter.Finish();
            else
                opened->Shown = SampledPicture(Pixels);
        });
    };
    auto done = [this, opened, FileName](const std::string& Error) {
        if (!Error.empty())
            throw std::runtime_error("Cannot open the picture \"" + FileName + "\": " + Error + ".");
        fileName_ = FileName;
        colours_ = std::make_shared<const TPictureColours>(std::move(opened->Colours));
        shown_ = std::move(opened->Shown);
        Caption = "Picture \u2014 " + BaseName(FileName);
        Image1->AccessibleDescription = BaseName(FileName) + ": " + std::to_string(colours_->Colours().size()) +
                                        " colours in " + std::to_string(colours_->Pixels()) + " pixels";
        Paint();
        SetFocus();
        OnPictureOpened.Raise(this, *colours_);
    };
    // While the picture is decoded, on one thread, another makes the counts ready.
    reader_.Read(
        FileName, std::move(work),
        [this, done = std::move(done)](const std::string& Error) { InvokeHandler([&](TObject*) { done(Error); }, this); },
        [opened] { opened->Counter.Prepare(); });
}

std::string TPictureWindow::PictureName() const { return BaseName(fileName_); }

void TPictureWindow::ShowProgress(const std::string& Line) {
    StaticText1->Caption = Line;
    if (!Line.empty() && !Visible) Visible = true;
}

void TPictureWindow::ShowPlane(const TPlane& Plane) {
    plane_ = Plane;
    Paint();
}

void TPictureWindow::SetViewAs(colour::Vision Vision) {
    if (Vision == vision_) return;
    vision_ = Vision;
    Paint();
}

void TPictureWindow::Paint() {
    TBitmap& shown = *Image1->Picture->Bitmap;
    shown.Width = shown_.Width;
    shown.Height = shown_.Height;
    ownColours_.Width = shown_.Width;
    ownColours_.Height = shown_.Height;
    for (int y = 0; y < shown_.Height; ++y) {
        TRasterByte* row = shown.ScanLine(y);
        TRasterByte* own = ownColours_.ScanLine(y);
        for (int x = 0; x < shown_.Width; ++x) {
            const std::uint32_t pixel = shown_.Pixels[static_cast<std::size_t>(y) * shown_.Width + x];
            const std::uint32_t rgb = pixel >> 24 ? pixel & 0xFFFFFF : kTransparentShown;
            const std::uint8_t r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
            own[3 * x] = b, own[3 * x + 1] = g, own[3 * x + 2] = r;
            const bool highlighted = !plane_ || (pixel >> 24 && NearPlane(*plane_, rgb));
            row[3 * x] = highlighted ? b : Dimmed(b);
            row[3 * x + 1] = highlighted ? g : Dimmed(g);
            row[3 * x + 2] = highlighted ? r : Dimmed(r);
        }
    }
    if (vision_ != colour::Vision::Normal && shown_.Height > 0) {
        for (int y = 1; y < shown_.Height; ++y) shown.ScanLine(y);  // each row marked as written
        const auto stride = static_cast<std::size_t>(shown.BytesPerLine());
        std::uint8_t* rows = reinterpret_cast<std::uint8_t*>(shown.ScanLine(0));
        colour::SimulateRows(vision_, rows, stride, rows, stride, static_cast<std::size_t>(shown_.Width),
                             static_cast<std::size_t>(shown_.Height));
    }
    Image1->Repaint();
}

void TPictureWindow::Image1PixelClick(TObject*, int X, int Y) {
    if (X >= shown_.Width || Y >= shown_.Height) return;
    const std::uint32_t pixel = shown_.Pixels[static_cast<std::size_t>(Y) * shown_.Width + X];
    if (pixel >> 24 == 0) return;  // a transparent pixel has no colour to move the plane to
    if (OnPickColour) OnPickColour(this, pixel & 0xFFFFFF);
}
