#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Colour.h"
#include "Control_Panel.h"
#include "Cut.h"
#include "CutLines.h"
#include "CutMarks.h"
#include "Graph2d.h"
#include "PictureColours.h"
#include "PictureWindow.h"
#include "forms/Lifetime.h"
#include "forms/Platform.h"
#include "forms/PictureReader.h"

// The window icon's pixels, rendered from data/rgbcut.svg at build time.
std::span<const TIconImage> ProgramIcon();

namespace {

// Before main, and before the toolkit has even started to load its plugins.
const bool terminationSignalsCaught = CatchTerminationSignals();

const char kUsage[] =
    "Usage: rgbcut [OPTION] [PICTURE]\n"
    "Shows planar cuts through the RGB colour cube: choose the axis and the coordinate of the\n"
    "cutting plane in the control panel and press Start.\n"
    "\n"
    "PICTURE, any file the installed Qt image plugins read (PNG, JPEG, BMP, GIF, PPM, and WebP\n"
    "and TIFF with qt6-image-formats-plugins), opens in the picture window: its pixels near the\n"
    "plane shown are highlighted, and a click on one moves the plane to its colour. Pictures\n"
    "also open with Open Picture (Ctrl+O) in the picture's menu, or dropped on a window.\n"
    "\n"
    "  -h, --help         show this help and exit\n"
    "      --version      show the version and exit\n"
    "      --plane PLANE  start with the cut by PLANE shown: red, green, blue, grey (across the\n"
    "                     grey axis) or a normal R,G,B, e.g. 1,-1,0 or 0.2126,0.7152,0.0722\n"
    "      --at N         the plane's position 0-255 along its normal (default 128)\n"
    "      --export FILE  write the picture of the cut (--plane and --at, else the red cut at\n"
    "                     128) to FILE in the format its suffix names (.png, .jpg, .bmp, .ppm),\n"
    "                     and exit; no display is needed. With a PICTURE, its colours near\n"
    "                     the plane are marked on the cut\n"
    "      --lines KIND   draw lines over the cut: lightness, hue, chroma (or none)\n"
    "      --simulate VISION\n"
    "                     show the cut as seen with protanopia, deuteranopia, tritanopia or\n"
    "                     achromatopsia (or normal)\n"
    "      --colour COLOUR\n"
    "                     print COLOUR (#RGB, #RRGGBB, rgb(...) or R,G,B) in the CSS notations\n"
    "                     hex, rgb(), hsl(), hwb(), lab(), lch(), oklab() and oklch(), and exit\n"
    "\n"
    "The toolkit's own options are taken as well, e.g. -display NAME, -platform NAME.\n";

// Shown in one line: control characters as '?'.
std::string OneLine(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return text;
}

// Prints the colour in each CSS notation, one a line; or one line saying what is wrong with
// the text (its control characters shown as '?', so that the line stays one line).
int AnswerColour(const std::string& text) {
    const colour::ParsedColour parsed = colour::ParseColour(text);
    if (!parsed.colour) {
        std::fprintf(stderr, "rgbcut: --colour \"%s\": %s\n", OneLine(text).c_str(), parsed.problem.c_str());
        return 2;
    }
    for (const std::string& notation : colour::CssNotations(*parsed.colour))
        std::puts(notation.c_str());
    return 0;
}

// What the command line asks the program to start with.
struct StartOptions {
    std::optional<TPlane> plane;     // the cut to show at start
    std::optional<std::string> exportTo;  // write its picture there and end, with no window
    std::optional<std::string> picture;   // a picture of the user's to open
    TLines lines = TLines::None;          // the lines over the cut
    colour::Vision vision = colour::Vision::Normal;  // how the cut is seen
};

// The lines a --lines value names: "none", "lightness", "hue" or "chroma".
std::optional<TLines> LinesNamed(const std::string& text) {
    const std::pair<const char*, TLines> kNames[] = {
        {"none", TLines::None}, {"lightness", TLines::Lightness}, {"hue", TLines::Hue}, {"chroma", TLines::Chroma}};
    for (const auto& [name, lines] : kNames)
        if (text == name) return lines;
    return std::nullopt;
}

// The vision a --simulate value names, as the file names of pictures seen so name it.
std::optional<colour::Vision> VisionNamed(const std::string& text) {
    for (const colour::Vision vision : colour::kVisions)
        if (text == colour::VisionName(vision)) return vision;
    return std::nullopt;
}

// The position an --at value gives: a decimal integer 0..255, nothing else.
std::optional<std::uint8_t> PositionNamed(const std::string& text) {
    if (text.empty() || text.size() > 3) return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > 255) return std::nullopt;
    return static_cast<std::uint8_t>(value);
}

// Answers --help, --version and --colour, takes --plane, --at and --export into Options, and
// one argument that is no option as a picture to open; refuses anything else the toolkit does
// not take, before the toolkit connects to a display.
// Returns the exit code, or -1 to go on and start.
int AnswerCommandLine(int argc, char* argv[], StartOptions& Options) {
    const std::vector<std::string> arguments = ProgramArguments(argc, argv);
    std::optional<std::string> planeText, atText, linesText, simulateText;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // --plane, --at and --export, each with its value after it or after '='.
        bool valueTaken = false;
        for (const auto& [name, value] :
             {std::pair{"--plane", &planeText}, std::pair{"--at", &atText}, std::pair{"--export", &Options.exportTo},
              std::pair{"--lines", &linesText}, std::pair{"--simulate", &simulateText}}) {
            const std::string option = name;
            if (argument.starts_with(option + "=")) {
                *value = argument.substr(option.size() + 1);
            } else if (argument == option) {
                if (i + 1 >= arguments.size()) {
                    std::fprintf(stderr, "rgbcut: %s needs a value (see rgbcut --help)\n", name);
                    return 2;
                }
                *value = arguments[++i];
            } else {
                continue;
            }
            valueTaken = true;
        }
        if (valueTaken) continue;
        if (argument.starts_with("--colour=")) return AnswerColour(argument.substr(9));
        if (argument == "--colour") {
            if (i + 1 < arguments.size()) return AnswerColour(arguments[i + 1]);
            std::fputs("rgbcut: --colour needs a colour, e.g. --colour \"#800cc8\"\n", stderr);
            return 2;
        }
        if (argument == "-h" || argument == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (argument == "--version") {
            std::puts("rgbcut " RGBCUT_VERSION);
            return 0;
        }
        if (!Options.picture && !argument.empty() && argument[0] != '-') {
            Options.picture = argument;
            continue;
        }
        const char* what = argument.size() > 1 && argument[0] == '-' ? "unknown option"
                                                                     : "unexpected argument";
        std::fprintf(stderr, "rgbcut: %s \"%s\" (see rgbcut --help)\n", what, argument.c_str());
        return 2;
    }
    std::uint8_t position = 128;
    if (atText) {
        const std::optional<std::uint8_t> at = PositionNamed(*atText);
        if (!at) {
            std::fprintf(stderr, "rgbcut: --at \"%s\": the position is a whole number from 0 to 255\n",
                         OneLine(*atText).c_str());
            return 2;
        }
        position = *at;
    }
    if (planeText || atText) {
        std::string problem;
        Options.plane = PlaneNamed(planeText.value_or("red"), position, &problem);
        if (!Options.plane) {
            std::fprintf(stderr, "rgbcut: --plane \"%s\" %s\n", OneLine(planeText.value_or("red")).c_str(),
                         problem.c_str());
            return 2;
        }
    }
    if (linesText) {
        const std::optional<TLines> lines = LinesNamed(*linesText);
        if (!lines) {
            std::fprintf(stderr, "rgbcut: --lines \"%s\": the lines are lightness, hue, chroma or none\n",
                         OneLine(*linesText).c_str());
            return 2;
        }
        Options.lines = *lines;
    }
    if (simulateText) {
        const std::optional<colour::Vision> vision = VisionNamed(*simulateText);
        if (!vision) {
            std::fprintf(stderr,
                         "rgbcut: --simulate \"%s\": the vision is protanopia, deuteranopia, tritanopia, "
                         "achromatopsia or normal\n",
                         OneLine(*simulateText).c_str());
            return 2;
        }
        Options.vision = *vision;
    }
    if (Options.exportTo && Options.exportTo->empty()) {
        std::fputs("rgbcut: --export needs a file name\n", stderr);
        return 2;
    }
    return -1;
}

// Draws the cut asked for, as the panel draws it, into a picture written to File, with no
// window on any screen: the drawing window alone, sized as the panel sizes it, seen as asked,
// the lines asked for over it and the picture's colours marked on it. Returns the exit code.
int Export(const StartOptions& Options) {
    // The picture is counted first: one that cannot be read leaves nothing written.
    std::optional<TPictureColours> colours;
    if (Options.picture) {
        TColourCounter counter;
        const std::string error = ReadPictureNow(*Options.picture, [&counter](const TArgbPixels& Pixels, TReadTask& Task) {
            CountPictureColours(counter, Pixels, Task);
        });
        if (!error.empty()) {
            std::fprintf(stderr, "rgbcut: cannot open the picture \"%s\": %s\n", OneLine(*Options.picture).c_str(),
                         OneLine(error).c_str());
            return 1;
        }
        colours = counter.Finish();
    }
    Application->CreateForm(Draw2D);
    Draw2D->InitImage(256, 256);
    Draw2D->SetViewAs(Options.vision);
    const TPlane plane = Options.plane.value_or(AxisPlane(TAxis::Red, 128));
    // The picture's colours marked on the cut as it is drawn, the lines over both, as on screen.
    TCutMarks marks;
    if (colours) marks.Find(*colours, plane);
    TLinesOverRows lines;
    DrawPlane(plane, colours ? &marks : nullptr, BeginLines(lines, Options.lines, plane));
    DrawLinesOver(Options.lines, plane, &lines);
    try {
        Draw2D->Image1->Picture->SaveToFile(*Options.exportTo);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "rgbcut: %s\n", OneLine(failure.what()).c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    StartOptions options;
    if (const int exitCode = AnswerCommandLine(argc, argv, options); exitCode >= 0) return exitCode;
    // An export draws off screen: it needs no display, and whatever display there is sees
    // nothing of it.
    if (options.exportTo) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        Application->ShowForms = false;
    }
    Application->Version = RGBCUT_VERSION;
    Application->Icon = ProgramIcon();
    Application->Initialize(argc, argv);
    if (options.exportTo) {
        const int exitCode = Export(options);
        Application->DestroyForms();
        return exitCode;
    }
    // The control panel creates the drawing window while it is being created; that window's
    // creation completes first, so it becomes the main window.
    Application->CreateForm(ControlPanel);
    // Lines and a vision asked for are the menus' choices from the start.
    ControlPanel->ChooseLines(nullptr, static_cast<int>(options.lines));
    if (options.vision != colour::Vision::Normal) ControlPanel->ViewAs(options.vision);
    if (options.plane) ControlPanel->ShowPlane(*options.plane);
    if (options.picture) ControlPanel->OpenPicture(*options.picture);
    // Every way out ends the event loop: Run then destroys the forms and returns the exit code.
    return Application->Run();
}
