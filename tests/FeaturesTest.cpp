// The additions around the cut: stepping the coordinate, accessible names, saving the picture.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include "Colour.h"
#include "Control_Panel.h"
#include "CubeView.h"
#include "Graph2d.h"
#include "SeenPicture.h"
#include "RenderCounter.h"
#include "forms/PaintBox.h"

namespace {

// A menu's commands, each as "caption|key", and its parting lines as "-".
QStringList Commands(const QMenu& menu) {
    QStringList texts;
    for (const QAction* action : menu.actions())
        texts << (action->isSeparator() ? QString("-")
                                        : action->text() + "|" + action->shortcut().toString(QKeySequence::PortableText));
    return texts;
}

TEST(SteppedCoordinate, StartsFromTheCoordinateTheTextGivesAndStaysWithin0To255) {
    struct Case {
        std::string text;
        int step;
        int coordinate;
    };
    const Case cases[] = {
        {"128", 1, 129},   {"128", -1, 127},  {"128", 16, 144}, {"128", -16, 112},
        {"254", 1, 255},   {"255", 1, 255},   {"250", 16, 255}, {"1", -1, 0},
        {"0", -1, 0},      {"10", -16, 0},    {"0", 2, 2},
        // The text is read as Start reads it: the integer's low 8 bits.
        {"300", 1, 45},    {"256", -1, 0},    {"-1", 1, 255},   {"-1", -16, 239},
        {"$80", 1, 129},   {"$ff", -1, 254},  {" 64", 1, 65},   {"12a", 1, 13},
        {"-5x", -1, 4},    {"", -1, 0},       {"abc", 16, 16},  {"2147483648", 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SteppedCoordinate(c.text, c.step), c.coordinate)
            << '"' << c.text << "\" stepped by " << c.step;
}

class ControlPanelForms : public testing::Test {
protected:
    void SetUp() override { Application->CreateForm(ControlPanel); }
    void TearDown() override { Application->DestroyForms(); }

    static const TBitmap& Raster() { return *Draw2D->Image1->Picture->Bitmap; }
};

TEST_F(ControlPanelForms, EveryControlHasTheNameAScreenReaderAnnounces) {
    struct Case {
        TControl* control;
        const char* name;
    };
    const Case cases[] = {
        {ControlPanel->Button1, "Start"},
        {ControlPanel->Button2, "Exit"},
        {ControlPanel->RedButton, "Red axis"},
        {ControlPanel->GreenButton, "Green axis"},
        {ControlPanel->BlueButton, "Blue axis"},
        {ControlPanel->EditCoor, "Coordinate"},
        {ControlPanel->StaticText1, "Cut is perpendicular to"},
        {ControlPanel->StaticText2, "Coordinate of intersect"},
        {ControlPanel->StaticText3, "axis"},
        {ControlPanel->StaticText4, "Copyright"},
        {ControlPanel->StaticText5, "rgbcut, 2026"},
        {Draw2D->Panel1, "Picture panel"},
        {Draw2D->Image1, "Cut picture"},
    };
    for (const Case& c : cases) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(c.control->Widget());
        ASSERT_NE(accessible, nullptr) << c.control->Name;
        EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), c.name) << c.control->Name;
    }
}

TEST_F(ControlPanelForms, ScreenReadersSeeWindowsAPictureAndWhatEachRenderShows) {
    for (TForm* form : {static_cast<TForm*>(ControlPanel), static_cast<TForm*>(Draw2D)})
        EXPECT_EQ(QAccessible::queryAccessibleInterface(form->Widget())->role(), QAccessible::Window)
            << form->Name;
    QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(Draw2D->Image1->Widget());
    EXPECT_EQ(picture->role(), QAccessible::Graphic);

    struct Case {
        TRadioButton* TControlPanel::*axis;
        const char* text;
        const char* description;
    };
    const Case cases[] = {
        {&TControlPanel::RedButton, "128",
         "Cut perpendicular to the red axis at 128: green grows to the right, blue downwards"},
        {&TControlPanel::GreenButton, "300",
         "Cut perpendicular to the green axis at 44: red grows to the right, blue downwards"},
        {&TControlPanel::BlueButton, "-1",
         "Cut perpendicular to the blue axis at 255: red grows to the right, green downwards"},
    };
    for (const Case& c : cases) {
        (ControlPanel->*c.axis)->Checked = true;
        ControlPanel->EditCoor->Text = c.text;
        ControlPanel->Button1->Click();
        EXPECT_EQ(picture->text(QAccessible::Description).toStdString(), c.description) << c.text;
    }
}

// Runs the event loop until `done` holds or a generous deadline passes.
template <class Condition>
bool ProcessEventsUntil(Condition done) {
    const QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

TEST_F(ControlPanelForms, F6AndThePicturesMenuMoveBetweenTheWindowsAndBringAClosedPanelBack) {
    const auto* menu = Draw2D->Image1->Widget()->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Commands(*menu), (QStringList{"Copy Picture|Ctrl+C",
                                            QString::fromUtf8("Save Picture As\u2026|Ctrl+S"), "-",
                                            "Copy Colour|Ctrl+Shift+C", "Copy Colour As|", "-", "Plane|",
                                            "Cube View|Ctrl+3", "Lines|", "Control Panel|F6", "View As|", "-",
                                            QString::fromUtf8("Open Picture\u2026|Ctrl+O"), "Picture|",
                                            "Show Picture's Colours|Ctrl+M"}));
    QAction* controlPanel = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == "Control Panel") controlPanel = action;
    ASSERT_NE(controlPanel, nullptr);

    QWidget *panel = ControlPanel->Widget(), *drawing = Draw2D->Widget();
    ASSERT_TRUE(ProcessEventsUntil([&] { return QApplication::activeWindow() == panel; }))
        << "the control panel, shown last, is the active window";
    EXPECT_EQ(QApplication::focusWidget(), ControlPanel->Button1->Widget()) << "Start has the focus";

    // F6 in the control panel, whichever control has the focus.
    QWidget* edit = ControlPanel->EditCoor->Widget();
    edit->setFocus();
    QKeyEvent f6(QEvent::KeyPress, Qt::Key_F6, Qt::NoModifier);
    QApplication::sendEvent(edit, &f6);
    EXPECT_TRUE(ProcessEventsUntil([&] { return QApplication::activeWindow() == drawing; }));

    panel->close();
    ASSERT_FALSE(ControlPanel->Visible);
    controlPanel->trigger();
    EXPECT_TRUE(ControlPanel->Visible) << "the closed control panel is shown again";
    EXPECT_TRUE(ProcessEventsUntil([&] { return QApplication::activeWindow() == panel; }));
    EXPECT_FALSE(Application->Terminated());
}

// The picture menu's submenu of that title.
QMenu* PictureSubmenu(const QString& title) {
    const auto* menu = Draw2D->Image1->Widget()->findChild<QMenu*>();
    if (!menu) return nullptr;
    for (const QAction* action : menu->actions())
        if (action->text() == title) return action->menu();
    return nullptr;
}

// A submenu's captions, the checked one marked "*"; and the command of that caption.
QStringList Choices(const QMenu& menu) {
    QStringList texts;
    for (const QAction* action : menu.actions()) texts << action->text() + (action->isChecked() ? "*" : "");
    return texts;
}
QAction* Choice(const QMenu& menu, const QString& caption) {
    for (QAction* action : menu.actions())
        if (action->text() == caption) return action;
    return nullptr;
}

TEST_F(ControlPanelForms, CopyColourAsOffersTheEightNotations) {
    const QMenu* copyAs = PictureSubmenu("Copy Colour As");
    ASSERT_NE(copyAs, nullptr);
    EXPECT_EQ(Choices(*copyAs), (QStringList{"Hex", "rgb()", "hsl()", "hwb()", "lab()", "lch()",
                                             "oklab()", "oklch()"}));
}

// View As shows the picture as seen, from the colours it was drawn in, and back; a render under
// a view is shown as seen; the hint and the name proposed for saving tell of both.
TEST_F(ControlPanelForms, ViewAsShowsThePictureAsSeenAndBack) {
    using colour::Vision;
    QMenu* viewAs = PictureSubmenu("View As");
    ASSERT_NE(viewAs, nullptr);
    EXPECT_EQ(Choices(*viewAs), (QStringList{"Normal*", "Protanopia", "Deuteranopia", "Tritanopia",
                                             "Achromatopsia"}));
    std::vector<Vision> told;
    ControlPanel->OnViewAsChanged.Add([&told](TObject*, Vision vision) { told.push_back(vision); });
    ControlPanel->OpenCubeView(nullptr);
    ControlPanel->EditCoor->Text = "128";
    ControlPanel->Rez_RGB(ControlPanel->Button1);

    // The hint's lines for pixel (12, 200): where and what, the perceptual values, and as seen.
    const std::string kWhere = "x 12, y 200 \u2014 R 128, G 12, B 200 \u2014 #800CC8\n"
                               "hsl(277.02 88.68% 41.57%) \u2014 lab(35.14% 64.37 -70.99) \u2014 "
                               "oklch(48.16% 0.244 305.11)";
    struct Case {
        const char* caption;
        Vision vision;
        const char* saveName;
        std::string hint;
    };
    const Case cases[] = {
        {"Protanopia", Vision::Protanopia, "cut-red-128-protanopia.png",
         kWhere + "\nAs seen with protanopia: R 0, G 82, B 204 \u2014 #0052CC"},
        {"Tritanopia", Vision::Tritanopia, "cut-red-128-tritanopia.png",
         kWhere + "\nAs seen with tritanopia: R 114, G 76, B 117 \u2014 #724C75"},
        {"Deuteranopia", Vision::Deuteranopia, "cut-red-128-deuteranopia.png",
         kWhere + "\nAs seen with deuteranopia: R 0, G 85, B 197 \u2014 #0055C5"},
        {"Achromatopsia", Vision::Achromatopsia, "cut-red-128-achromatopsia.png",
         kWhere + "\nAs seen with achromatopsia: R 85, G 85, B 85 \u2014 #555555"},
        {"Normal", Vision::Normal, "cut-red-128.png", kWhere},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        QAction* choice = Choice(*viewAs, c.caption);
        ASSERT_NE(choice, nullptr);
        choice->trigger();
        QStringList checked = Choices(*viewAs).filter("*");
        EXPECT_EQ(checked, QStringList{QString(c.caption) + "*"});
        ASSERT_EQ(Draw2D->ViewAs(), c.vision);
        EXPECT_EQ(told.back(), c.vision);
        int wrong = 0;
        for (int y = 0; y < 256; ++y) {
            const TRasterByte* row = Raster().ScanLine(y);
            for (int x = 0; x < 256; ++x) {
                const colour::Srgb8 truth{128, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)};
                const colour::Srgb8 seen = colour::Simulate(c.vision, truth);
                const colour::Srgb8 shown{row[3 * x + 2], row[3 * x + 1], row[3 * x]};
                if (!(shown == seen) || !(Draw2D->TrueColour(x, y) == truth)) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << "pixels not shown as seen, or whose true colour is lost";
        EXPECT_EQ(std::string(Draw2D->Image1->ProposedFileName), c.saveName);
        EXPECT_EQ(Draw2D->PixelHintText(12, 200), c.hint);
        EXPECT_EQ(CubeView->Cut(), ControlPanel->DrawnCut()) << "the cube view shows the cut";
    }
    EXPECT_EQ(told.size(), std::size(cases));

    // A render under a view draws the true cut and shows it as seen.
    Choice(*viewAs, "Deuteranopia")->trigger();
    ControlPanel->BlueButton->Checked = true;
    ControlPanel->EditCoor->Text = "7";
    ControlPanel->Rez_RGB(ControlPanel->Button1);
    EXPECT_EQ(std::string(Draw2D->Image1->ProposedFileName), "cut-blue-7-deuteranopia.png");
    const TRasterByte* pixel = Raster().ScanLine(0) + 3 * 255;
    EXPECT_EQ((colour::Srgb8{pixel[2], pixel[1], pixel[0]}), colour::Simulate(Vision::Deuteranopia, {255, 0, 7}));
    EXPECT_EQ(Draw2D->TrueColour(255, 0), (colour::Srgb8{255, 0, 7}));
    // Render after render under the view, each pixel shown as its own true colour is seen.
    for (const char* coordinate : {"200", "0", "7"}) {
        ControlPanel->EditCoor->Text = coordinate;
        ControlPanel->Rez_RGB(ControlPanel->Button1);
        int wrong = 0;
        for (int y = 0; y < 256; ++y) {
            const TRasterByte* row = Raster().ScanLine(y);
            for (int x = 0; x < 256; ++x) {
                const colour::Srgb8 truth = Draw2D->TrueColour(x, y);
                const colour::Srgb8 shown{row[3 * x + 2], row[3 * x + 1], row[3 * x]};
                const bool seen = shown == colour::Simulate(Vision::Deuteranopia, truth);
                if (!seen || truth.b != std::stoi(coordinate)) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << "blue at " << coordinate << ": pixels not shown as seen, or true colours of another cut";
    }
    Choice(*viewAs, "Normal")->trigger();
    EXPECT_EQ((colour::Srgb8{pixel[2], pixel[1], pixel[0]}), (colour::Srgb8{255, 0, 7})) << "back to the true cut";
}

TEST(SeenFileName, PutsTheVisionBeforeTheExtension) {
    using colour::Vision;
    struct Case {
        const char* name;
        Vision vision;
        const char* seen;
    };
    const Case cases[] = {
        {"cut-red-128.png", Vision::Protanopia, "cut-red-128-protanopia.png"},
        {"cut-red-128.png", Vision::Normal, "cut-red-128.png"},
        {"cut.normal 0.58.png", Vision::Achromatopsia, "cut.normal 0.58-achromatopsia.png"},
        {"picture", Vision::Tritanopia, "picture-tritanopia"},
        {".png", Vision::Deuteranopia, ".png-deuteranopia"},
    };
    for (const Case& c : cases) EXPECT_EQ(SeenFileName(c.name, c.vision), c.seen) << c.name;
}

TEST_F(ControlPanelForms, ASavedPictureDecodesToTheRaster) {
    ControlPanel->GreenButton->Checked = true;
    ControlPanel->EditCoor->Text = "77";
    ControlPanel->Rez_RGB(ControlPanel->Button1);
    QTemporaryDir folder;
    const QString path = folder.filePath("cut.png");
    QFile old(path);  // an older file of that name is replaced
    ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    old.close();

    Draw2D->Image1->Picture->SaveToFile(path.toStdString());

    const QImage saved(path, "PNG");
    ASSERT_EQ(saved.size(), QSize(256, 256));
    for (int y = 0; y < 256; ++y) {
        const TRasterByte* row = Raster().ScanLine(y);
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(saved.pixel(x, y), qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]))
                << x << ", " << y;
    }
    EXPECT_EQ(saved.pixel(10, 20), qRgb(10, 77, 20));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"cut.png"});
}

// Makes writes into files fail beyond a few bytes, as a full disk does, while it lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);  // a failing write, not a killed process
        const rlimit limit = {bytes, old_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldSignal_);
    }

private:
    rlimit old_;
    void (*oldSignal_)(int);
};

// A file system of its own, of `size` bytes, mounted on `folder` while it lives. Only where the
// process may mount, and in a mount namespace of the process's own (made once, the first time),
// so that no one else sees the mount and it goes with the process however the test ends.
class SmallFileSystem {
public:
    SmallFileSystem(const QString& folder, int size) : folder_(folder.toStdString()) {
        static const bool ownMounts =
            unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        mounted_ = ownMounts && mount("rgbcut-test", folder_.c_str(), "tmpfs", 0,
                                      ("size=" + std::to_string(size)).c_str()) == 0;
    }
    ~SmallFileSystem() {
        if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool Mounted() const { return mounted_; }
    bool MakeReadOnly() const {
        return mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    std::string folder_;
    bool mounted_ = false;
};

// Every format fails with the reason of the write, the flush or the rename that failed.
TEST_F(ControlPanelForms, AFailedSaveNamesFileAndReasonAndLeavesWhatWasThere) {
    enum Setting {
        Plain,
        WritesLimited,   // no file may grow beyond 100 bytes: a write is cut short, then refused
        FullDisk,        // a file system of two pages, one taken by the old file
        ReadOnlyFolder,  // a read-only file system; else, not as the superuser, a folder without
                         // write permission (the same refusal to create the file, another reason)
    };
    struct Case {
        const char* what;
        const char* file;  // in a folder that holds a file "cut.<suffix>" with "old" in it
        Setting setting;
        const char* reason;
    };
    const Case cases[] = {
        {"into a folder that does not exist", "missing/cut.", Plain, "No such file or directory"},
        {"onto a folder", "", Plain, "Filename refers to a directory"},
        {"onto a file, with no room for the whole picture", "cut.", WritesLimited, "File too large"},
        {"onto a file, on a full file system", "cut.", FullDisk, "No space left on device"},
        {"onto a file, on a read-only file system", "cut.", ReadOnlyFolder, "Read-only file system"},
        {"a new file, on a read-only file system", "new.", ReadOnlyFolder, "Read-only file system"},
    };
    // Noise: every format's picture is tens of kilobytes or more, far beyond the room left.
    TBitmap& raster = *Draw2D->Image1->Picture->Bitmap;
    std::uint32_t seed = 12345;
    for (int y = 0; y < raster.Height; ++y)
        for (int x = 0; x < 3 * raster.Width; ++x) {
            seed = seed * 1664525 + 1013904223;
            raster.ScanLine(y)[x] = static_cast<TRasterByte>(seed >> 24);
        }

    for (const char* suffix : {"png", "jpg", "jpeg", "bmp", "ppm"})
        for (const Case& c : cases) {
            const std::string what = std::string(c.what) + ", ." + suffix;
            QTemporaryDir folder;
            std::optional<SmallFileSystem> fileSystem;
            if (c.setting == FullDisk || c.setting == ReadOnlyFolder) {
                fileSystem.emplace(folder.path(), 2 * 4096);
                if (!fileSystem->Mounted() && (c.setting == FullDisk || geteuid() == 0)) {
                    std::printf("Not tried here, where no file system may be mounted: %s\n", what.c_str());
                    continue;
                }
            }
            const QString oldName = QString("cut.") + suffix;
            QFile old(folder.filePath(oldName));
            ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("old") == 3) << what;
            old.close();
            std::string reason = c.reason;
            if (c.setting == ReadOnlyFolder) {
                if (fileSystem->Mounted()) {
                    ASSERT_TRUE(fileSystem->MakeReadOnly()) << what;
                } else {
                    ASSERT_EQ(chmod(folder.path().toLocal8Bit(), 0555), 0) << what;
                    reason = "Permission denied";
                }
            }
            const std::string path =
                (folder.path() + "/" + c.file + (*c.file ? suffix : "")).toStdString();

            std::string message;
            try {
                std::optional<FileSizeLimit> limit;
                if (c.setting == WritesLimited) limit.emplace(100);
                Draw2D->Image1->Picture->SaveToFile(path);
            } catch (const std::runtime_error& error) {
                message = error.what();
            }
            EXPECT_NE(message.find("\"" + path + "\": " + reason), std::string::npos)
                << what << ": " << message;
            EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList{oldName})
                << what;
            ASSERT_TRUE(old.open(QIODevice::ReadOnly)) << what;
            EXPECT_EQ(old.readAll(), "old") << what;
            old.close();
            chmod(folder.path().toLocal8Bit(), 0700);  // for the folder to be removed
        }
}

// Input that waits while the program is busy, then is handled in one go: wheel notches over the
// picture, keys in the coordinate box, clicks on Start.
TEST_F(ControlPanelForms, ABurstOfSteppingInputRendersOnceWhereItLeads) {
    enum Input { WheelUp, WheelDown, Up, Down, PageUp, Start };
    struct Case {
        const char* what;
        const char* text;  // in the box, the red cut at it drawn first unless it is "white"
        std::vector<std::pair<Input, int>> burst;  // each input so many times
        const char* stepped;                       // in the box afterwards
        int renders;
    };
    const Case cases[] = {
        {"200 notches up from 0, on the white picture", "0", {{WheelUp, 200}}, "200", 1},
        {"notches towards the user from 0, on the white picture", "0", {{WheelDown, 3}}, "0", 1},
        {"notches past 255", "255", {{WheelUp, 5}}, "255", 0},
        {"steps that cancel out", "100", {{Up, 3}, {Down, 3}}, "100", 0},
        {"key repeats of Page Up", "0", {{PageUp, 20}}, "255", 1},
        {"per step, within 0..255 on the way", "250", {{WheelUp, 10}, {WheelDown, 10}}, "245", 1},
        {"Start after notches draws where they led, once", "128", {{WheelUp, 5}, {Start, 1}}, "133", 1},
        {"Start renders on every click", "128", {{Start, 3}}, "128", 3},
        {"notches after Start", "128", {{Start, 1}, {Down, 2}}, "126", 2},
    };
    for (const Case& c : cases) {
        // Fresh forms: the red axis checked and the white picture.
        Application->DestroyForms();
        Application->CreateForm(ControlPanel);
        QWidget* picture = Draw2D->Image1->Widget();
        QWidget* edit = ControlPanel->EditCoor->Widget();
        QWidget* start = ControlPanel->Button1->Widget();
        // The input comes as it does to windows on the (offscreen) screen.
        while (!picture->window()->windowHandle()->isExposed()) QCoreApplication::processEvents();
        ControlPanel->EditCoor->Text = c.text;
        if (std::string(c.what).find("white") == std::string::npos) ControlPanel->Button1->Click();

        RenderCounter renders;
        for (const auto& [input, times] : c.burst)
            for (int i = 0; i < times; ++i) {
                const QPointF at(10, 10);
                switch (input) {
                    case WheelUp:
                    case WheelDown:
                        QCoreApplication::postEvent(
                            picture, new QWheelEvent(at, picture->mapToGlobal(at), QPoint(),
                                                     QPoint(0, input == WheelUp ? 120 : -120),
                                                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false));
                        break;
                    case Up:
                    case Down:
                    case PageUp: {
                        const Qt::Key key = input == Up ? Qt::Key_Up : input == Down ? Qt::Key_Down : Qt::Key_PageUp;
                        QCoreApplication::postEvent(edit, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
                        break;
                    }
                    case Start:
                        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
                            QCoreApplication::postEvent(
                                start, new QMouseEvent(type, QPointF(5, 5), start->mapToGlobal(QPointF(5, 5)),
                                                       Qt::LeftButton,
                                                       type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                       Qt::NoModifier));
                        break;
                }
            }
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();

        EXPECT_EQ(ControlPanel->EditCoor->Text(), c.stepped) << c.what;
        const int coordinate = CoordinateOf(c.stepped);
        EXPECT_EQ(renders.Count(), c.renders) << c.what;
        if (!renders.cuts.empty()) {
            EXPECT_EQ(renders.cuts.back(), AxisPlane(TAxis::Red, coordinate)) << c.what << ": the last render told of";
        }
        const TRasterByte* row = Raster().ScanLine(200);
        EXPECT_TRUE(row[3 * 12] == 200 && row[3 * 12 + 1] == 12 && row[3 * 12 + 2] == coordinate)
            << c.what << ": not the red cut at " << coordinate;
    }
}

// Sets an environment variable while it lives.
class Environment {
public:
    Environment(const char* name, const QByteArray& value)
        : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
        qputenv(name, value);
    }
    ~Environment() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    QByteArray old_;
    bool had_;
};

TEST_F(ControlPanelForms, SaveProposesWhatThePictureShowsInTheFolderOfTheLastSave) {
    struct Case {
        const char* what;
        TRadioButton* TControlPanel::*axis;  // null: no render before
        const char* coordinate;
        bool pictures, home;  // whether HOME and HOME/Pictures are there
        bool savedBefore;     // a save into a folder of its own went before
        const char* name;
        const char* folder;  // "pictures", "home", "current" or "saved"
    };
    const Case cases[] = {
        {"the white picture before a render", nullptr, "", true, true, false,
         "Cut of RGB Box.png", "pictures"},
        {"the red cut at 128", &TControlPanel::RedButton, "128", true, true, false,
         "cut-red-128.png", "pictures"},
        {"the green cut at 300, that is at 44", &TControlPanel::GreenButton, "300", false, true,
         false, "cut-green-44.png", "home"},
        {"the blue cut at -1, without a home", &TControlPanel::BlueButton, "-1", false, false,
         false, "cut-blue-255.png", "current"},
        {"after a save", &TControlPanel::BlueButton, "0", true, true, true, "cut-blue-0.png",
         "saved"},
    };
    QTemporaryDir root;
    const QString home = root.filePath("home"), saved = root.filePath("saved");
    ASSERT_TRUE(QDir(root.path()).mkpath("saved"));
    const Environment config("XDG_CONFIG_HOME", root.filePath("config").toLocal8Bit());
    const Environment homeVariable("HOME", home.toLocal8Bit());
    QAction* save = nullptr;
    for (QAction* action : Draw2D->Image1->Widget()->actions())
        if (action->text().startsWith("Save Picture As")) save = action;
    ASSERT_NE(save, nullptr);

    for (const Case& c : cases) {
        QDir(home).removeRecursively();
        if (c.home) {
            ASSERT_TRUE(QDir(root.path()).mkpath(c.pictures ? "home/Pictures" : "home"));
        }
        if (c.axis) {
            (ControlPanel->*c.axis)->Checked = true;
            ControlPanel->EditCoor->Text = c.coordinate;
            ControlPanel->Button1->Click();
        }
        if (c.savedBefore) {
            save->trigger();
            auto* dialog = Draw2D->Widget()->findChild<QFileDialog*>();
            ASSERT_NE(dialog, nullptr) << c.what;
            dialog->selectFile(saved + "/first.png");
            QMetaObject::invokeMethod(dialog, "accept");  // as its Save button does
            QCoreApplication::processEvents();
            ASSERT_TRUE(QFile::exists(saved + "/first.png")) << c.what;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }

        save->trigger();
        auto* dialog = Draw2D->Widget()->findChild<QFileDialog*>();
        ASSERT_NE(dialog, nullptr) << c.what;
        const QString folder = QString(c.folder) == "pictures" ? home + "/Pictures"
                               : QString(c.folder) == "home"   ? home
                               : QString(c.folder) == "saved"  ? saved
                                                               : QDir::currentPath();
        EXPECT_EQ(dialog->selectedFiles(), QStringList{QDir(folder).filePath(c.name)}) << c.what;
        dialog->reject();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ControlPanelForms, TheSavedFormatFollowsTheNamesSuffix) {
    struct Case {
        const char* given;
        const char* saved;     // null: refused
        const char* content;   // the format the saved file's content is in; for a refusal, the message
    };
    const Case cases[] = {
        {"cut.png", "cut.png", "png"},    {"cut.jpg", "cut.jpg", "jpeg"},
        {"cut.JPEG", "cut.JPEG", "jpeg"}, {"cut.bmp", "cut.bmp", "bmp"},
        {"cut.ppm", "cut.ppm", "ppm"},    {"cut", "cut.png", "png"},
        {"trail.", "trail.png", "png"},
        {"cut.gif", nullptr, "\".gif\" names no format pictures are saved in"},
        {"cut.png.txt", nullptr, "\".txt\" names no format"},
    };
    ControlPanel->Rez_RGB(ControlPanel->Button1);
    for (const Case& c : cases) {
        QTemporaryDir folder;
        const std::string path = folder.filePath(c.given).toStdString();
        std::string message;
        try {
            Draw2D->Image1->Picture->SaveToFile(path);
        } catch (const std::runtime_error& error) {
            message = error.what();
        }
        const QStringList files = QDir(folder.path()).entryList(QDir::Files);
        if (!c.saved) {
            EXPECT_NE(message.find(path), std::string::npos) << c.given << ": " << message;
            EXPECT_NE(message.find(c.content), std::string::npos) << c.given << ": " << message;
            EXPECT_TRUE(files.isEmpty()) << c.given;
            continue;
        }
        EXPECT_EQ(message, "") << c.given;
        EXPECT_EQ(files, QStringList{c.saved}) << c.given;
        const QString saved = folder.filePath(c.saved);
        EXPECT_EQ(QImageReader(saved).format(), c.content) << c.given;  // read from the content
        const QImage image(saved, c.content);
        EXPECT_EQ(image.size(), QSize(256, 256)) << c.given;
    }
}

// The name the dialog confirms, and asks about replacing, is the name saved to.
TEST_F(ControlPanelForms, TheSaveDialogCompletesTheNameItConfirms) {
    struct Case {
        const char* typed;
        const char* saved;
    };
    const Case cases[] = {
        {"trail.", "trail.png"}, {"cut", "cut.png"}, {"cut.bmp", "cut.bmp"}, {"cut.png", "cut.png"}};
    QAction* save = nullptr;
    for (QAction* action : Draw2D->Image1->Widget()->actions())
        if (action->text().startsWith("Save Picture As")) save = action;
    ASSERT_NE(save, nullptr);
    for (const Case& c : cases) {
        QTemporaryDir folder;
        save->trigger();
        auto* dialog = Draw2D->Widget()->findChild<QFileDialog*>();
        ASSERT_NE(dialog, nullptr) << c.typed;
        QStringList confirmed;
        QObject::connect(dialog, &QFileDialog::fileSelected,
                         [&](const QString& file) { confirmed << file; });
        dialog->selectFile(folder.filePath(c.typed));
        QMetaObject::invokeMethod(dialog, "accept");  // as its Save button does
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        EXPECT_EQ(confirmed.join('|').toStdString(), folder.filePath(c.saved).toStdString()) << c.typed;
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{c.saved}) << c.typed;
    }
}

// What a save does to what it is asked to replace.
TEST_F(ControlPanelForms, SavingRefusesSpecialFilesAndKeepsAReplacedFilesModeAndOwner) {
    struct Case {
        const char* what;
        std::function<bool(const QString& path)> make;  // false: cannot be made here
        const char* refusal;                            // null: the file is replaced
        mode_t mode;                                    // the replaced file's, kept
        bool otherOwner;                                // the replaced file belongs to nobody
    };
    const auto regularFile = [](mode_t mode, bool otherOwner) {
        return [=](const QString& path) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write("old") != 3) return false;
            file.close();
            const std::string name = path.toStdString();
            return chmod(name.c_str(), mode) == 0 &&
                   (!otherOwner || chown(name.c_str(), 65534, 65534) == 0);
        };
    };
    const Case cases[] = {
        {"a FIFO", [](const QString& path) { return mkfifo(path.toLocal8Bit(), 0644) == 0; },
         "it is a FIFO (named pipe), not a regular file, and was left as it is", S_IFIFO, false},
        {"a socket",
         [](const QString& path) {
             sockaddr_un address = {};
             address.sun_family = AF_UNIX;
             const QByteArray name = path.toLocal8Bit();
             if (name.size() >= static_cast<int>(sizeof address.sun_path)) return false;
             std::memcpy(address.sun_path, name.constData(), name.size());
             const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
             close(fd);
             return bound;
         },
         "it is a socket, not a regular file", S_IFSOCK, false},
        {"a character device (as the superuser only)",
         [](const QString& path) { return mknod(path.toLocal8Bit(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
         "it is a character device, not a regular file", S_IFCHR, false},
        {"a file only its owner and group may read", regularFile(0640, false), nullptr, 0640, false},
        {"a file anyone may write", regularFile(0666, false), nullptr, 0666, false},
        {"another user's file (as the superuser only)",
         [&](const QString& path) { return geteuid() == 0 && regularFile(0604, true)(path); },
         nullptr, 0604, true},
    };
    ControlPanel->Rez_RGB(ControlPanel->Button1);
    for (const Case& c : cases) {
        QTemporaryDir folder;
        const QString path = folder.filePath("cut.png");
        if (!c.make(path)) {
            std::printf("Not tried here: %s\n", c.what);
            continue;
        }
        struct stat before = {};
        ASSERT_EQ(stat(path.toLocal8Bit(), &before), 0) << c.what;
        std::string message;
        try {
            Draw2D->Image1->Picture->SaveToFile(path.toStdString());
        } catch (const std::runtime_error& error) {
            message = error.what();
        }
        struct stat after = {};
        ASSERT_EQ(lstat(path.toLocal8Bit(), &after), 0) << c.what;
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{"cut.png"}) << c.what;
        if (c.refusal) {
            EXPECT_NE(message.find(path.toStdString() + "\": " + c.refusal), std::string::npos)
                << c.what << ": " << message;
            EXPECT_EQ(after.st_mode & S_IFMT, c.mode) << c.what << ": no longer what it was";
            EXPECT_EQ(after.st_ino, before.st_ino) << c.what << ": replaced";
            continue;
        }
        EXPECT_EQ(message, "") << c.what;
        EXPECT_EQ(QImageReader(path).format(), "png") << c.what;
        EXPECT_EQ(after.st_mode, S_IFREG | c.mode) << c.what;
        EXPECT_EQ(after.st_uid, before.st_uid) << c.what;
        EXPECT_EQ(after.st_gid, before.st_gid) << c.what;
    }
}

// A file with a second name: the name saved to gets the new picture whole, and the other name
// keeps the old one rather than share a picture that a failed write could leave broken.
TEST_F(ControlPanelForms, SavingOverAFileWithSeveralLinksReplacesTheNameSavedTo) {
    ControlPanel->Rez_RGB(ControlPanel->Button1);
    QTemporaryDir folder;
    const QString path = folder.filePath("cut.png"), other = folder.filePath("other.png");
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    old.close();
    ASSERT_EQ(link(path.toLocal8Bit(), other.toLocal8Bit()), 0);

    Draw2D->Image1->Picture->SaveToFile(path.toStdString());

    EXPECT_EQ(QImage(path, "PNG").size(), QSize(256, 256));
    QFile kept(other);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "old");
}

TEST_F(ControlPanelForms, TheCoordinateBoxReadsTextOfAnyLength) {
    struct Case {
        const char* what;
        std::size_t spaces;  // before "77"
        bool pasted;         // from the clipboard, else set as the box's text
    };
    const Case cases[] = {
        {"40,000 spaces set as the text", 40'000, false},
        {"a megabyte pasted", (1u << 20) - 2, true},
    };
    auto* edit = static_cast<QLineEdit*>(ControlPanel->EditCoor->Widget());
    for (const Case& c : cases) {
        const std::string text = std::string(c.spaces, ' ') + "77";
        ControlPanel->EditCoor->Text = "";
        if (c.pasted) {
            QGuiApplication::clipboard()->setText(QString::fromStdString(text));
            edit->paste();
        } else {
            ControlPanel->EditCoor->Text = text;
        }
        EXPECT_EQ(ControlPanel->EditCoor->Text().size(), text.size()) << c.what;
        ControlPanel->Button1->Click();
        EXPECT_EQ(Raster().ScanLine(0)[2], 77) << c.what << ": the red cut at 77";

        // Still a box to type in: the last character replaced.
        edit->setFocus();
        for (const auto& [key, character] : {std::pair{Qt::Key_End, ""}, {Qt::Key_Backspace, ""},
                                             {Qt::Key_5, "5"}}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, character);
            QApplication::sendEvent(edit, &press);
        }
        EXPECT_EQ(ControlPanel->EditCoor->Text(), std::string(c.spaces, ' ') + "75") << c.what;
    }
}

TEST(ImageMenu, ProgramCommandsFollowThePicturesOwnAndRunTheirHandlers) {
    class Window : public TForm {
    public:
        TImage* Image = nullptr;

    protected:
        void LoadDefinition() override { Image = new TImage(this, this); }
    };
    Window* window = nullptr;
    Application->CreateForm(window);
    int given = 0;
    // Added before the picture's own commands are turned on, and still listed after them.
    window->Image->AddMenuCommand("Extra", "Ctrl+Shift+E", [&](TObject*) { ++given; });
    window->Image->PictureMenu = true;

    const auto* menu = window->Image->Widget()->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Commands(*menu), (QStringList{"Copy Picture|Ctrl+C",
                                            QString::fromUtf8("Save Picture As\u2026|Ctrl+S"), "-",
                                            "Extra|Ctrl+Shift+E"}));

    // The command's key works in the whole window, the menu shown or not.
    QAction* extra = menu->actions().last();
    EXPECT_EQ(extra->shortcutContext(), Qt::WindowShortcut);
    EXPECT_TRUE(window->Image->Widget()->actions().contains(extra));
    extra->trigger();
    EXPECT_EQ(given, 1);

    window->Image->PictureMenu = false;  // takes the picture's own commands away, not the program's
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), "Extra");
    Application->DestroyForms();
}

TEST(PaintBoxMouse, ReportsTheLeftAndRightButtonsAndNoOther) {
    class Window : public TForm {
    public:
        TPaintBox* Box = nullptr;

    protected:
        void LoadDefinition() override { Box = new TPaintBox(this, this); }
    };
    Window* window = nullptr;
    Application->CreateForm(window);
    std::vector<std::string> heard;
    const auto hear = [&](const char* what) {
        return [&heard, what](TObject*, TMouseButton button, int x, int y) {
            heard.push_back(std::string(what) + (button == mbLeft ? " left" : " right") + " at " +
                            std::to_string(x) + "," + std::to_string(y));
        };
    };
    window->Box->OnMouseDown = hear("down");
    window->Box->OnMouseUp = hear("up");

    struct Case {
        Qt::MouseButton button;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {Qt::LeftButton, {"down left at 5,6", "up left at 5,6"}},
        {Qt::RightButton, {"down right at 5,6", "up right at 5,6"}},
        {Qt::MiddleButton, {}},
        {Qt::BackButton, {}},
        {Qt::ForwardButton, {}},
    };
    QWidget* box = window->Box->Widget();
    for (const Case& c : cases) {
        heard.clear();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, QPointF(5, 6), box->mapToGlobal(QPointF(5, 6)), c.button,
                              type == QEvent::MouseButtonPress ? c.button : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(box, &event);
        }
        EXPECT_EQ(heard, c.heard) << "button " << c.button;
    }
    Application->DestroyForms();
}

}  // namespace
