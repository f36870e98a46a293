// The additions around the cut, worked with real input on a real X server: xdotool moves the
// pointer, clicks, turns the wheel and types; xclip reads the clipboard; what the windows show
// is read back from the X server. Runs under tests/with-x-server.sh.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include "Control_Panel.h"
#include "CubeView.h"
#include "Graph2d.h"
#include "PictureWindow.h"
#include "RenderCounter.h"

namespace {

// Runs the event loop until `done` holds, asking it every few milliseconds, from within the
// loops of dialogs too; false if it does not hold within a generous deadline.
bool WaitUntil(const std::function<bool()>& done) {
    if (done()) return true;
    QEventLoop loop;
    bool met = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!met && done()) {
            met = true;
            loop.quit();
        }
    });
    poll.start(10);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    return met;
}

void Xdotool(const QStringList& arguments) {
    ASSERT_EQ(QProcess::execute("xdotool", arguments), 0) << arguments.join(' ').toStdString();
}

// The point `at` of a widget in the X server's own pixels. Asked of the server: the toolkit's
// global positions are rounded to whole logical pixels.
QPoint OnScreen(QWidget* widget, QPoint at) {
    xcb_connection_t* connection =
        qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const auto window = static_cast<xcb_window_t>(widget->window()->winId());
    xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr);
    const QPoint windowOrigin = origin ? QPoint(origin->dst_x, origin->dst_y) : QPoint();
    std::free(origin);
    return windowOrigin + widget->mapTo(widget->window(), at) * widget->devicePixelRatioF();
}

void MoveTo(QWidget* widget, QPoint at) {
    const QPoint p = OnScreen(widget, at);
    Xdotool({"mousemove", QString::number(p.x()), QString::number(p.y())});
}

void ClickAt(QWidget* widget, QPoint at, int button = 1) {
    MoveTo(widget, at);
    Xdotool({"click", QString::number(button)});
}

void Keys(const QString& keys) { Xdotool({"key", keys}); }

// The pointer to a corner of the screen that neither window covers.
void MoveAway() { Xdotool({"mousemove", "1270", "1010"}); }

const TBitmap& Raster() { return *Draw2D->Image1->Picture->Bitmap; }

// The raster's pixels at one moment, rows of 3 * width bytes blue, green, red.
struct RasterCopy {
    int width = 0, height = 0;
    std::vector<std::uint8_t> bytes;
};

RasterCopy CopyOfRaster() {
    RasterCopy copy{Raster().Width, Raster().Height, {}};
    for (int y = 0; y < copy.height; ++y)
        copy.bytes.insert(copy.bytes.end(), Raster().ScanLine(y), Raster().ScanLine(y) + 3 * copy.width);
    return copy;
}

// Where `image` differs from the raster (by default as it is now), each raster pixel a block of
// scale x scale pixels; empty where it does not.
std::string Mismatch(const QImage& image, int scale = 1, const RasterCopy& raster = CopyOfRaster()) {
    const QSize size(raster.width * scale, raster.height * scale);
    if (image.size() != size)
        return "size " + std::to_string(image.width()) + " x " + std::to_string(image.height());
    for (int y = 0; y < size.height(); ++y) {
        const std::uint8_t* row = raster.bytes.data() + 3 * raster.width * (y / scale);
        for (int x = 0; x < size.width(); ++x) {
            const std::uint8_t* p = row + 3 * (x / scale);
            const QRgb expected = qRgb(p[2], p[1], p[0]), seen = image.pixel(x, y) | 0xFF000000u;
            if (seen != expected)
                return "pixel " + std::to_string(x) + ", " + std::to_string(y) + " is #" +
                       QString::number(seen & 0xFFFFFF, 16).toStdString() + ", not #" +
                       QString::number(expected & 0xFFFFFF, 16).toStdString();
        }
    }
    return "";
}

// Whether the raster holds the red cut at `c`.
bool IsRedCut(int c) {
    for (int y = 0; y < 256; ++y) {
        const TRasterByte* row = Raster().ScanLine(y);
        for (int x = 0; x < 256; ++x)
            if (row[3 * x + 2] != c || row[3 * x + 1] != x || row[3 * x] != y) return false;
    }
    return true;
}

// The red cut at c with one pixel, (X, Y), marked: that one differs from the cut, no other does.
bool IsRedCutMarkedAt(int c, int X, int Y) {
    for (int y = 0; y < 256; ++y) {
        const TRasterByte* row = Raster().ScanLine(y);
        for (int x = 0; x < 256; ++x)
            if ((row[3 * x + 2] == c && row[3 * x + 1] == x && row[3 * x] == y) == (x == X && y == Y)) return false;
    }
    return true;
}

// What the X server shows of the picture.
QImage ShownPicture() {
    QWidget* image = Draw2D->Image1->Widget();
    const QPoint at = image->mapTo(image->window(), QPoint(0, 0));
    return image->screen()
        ->grabWindow(image->window()->winId(), at.x(), at.y(), Raster().Width, Raster().Height)
        .toImage();
}

// Renders the red cut at 128 over a black picture and compares what the X server shows after
// each of the render's repaints with the raster as it was then; the mismatches found, one for
// each repaint that showed something else, and one if the render did not repaint 17 times.
std::vector<std::string> RepaintsShowingOtherThanTheRaster(int scale) {
    Draw2D->FillImage(0, 0, 0);
    Draw2D->Image1->Repaint();
    ControlPanel->EditCoor->Text = "128";
    ControlPanel->RedButton->Checked = true;
    // As each paint begins the screen still shows the repaint before it, and so the raster as
    // it was when that one began.
    std::vector<std::string> mismatches;
    std::optional<RasterCopy> atLastPaint;
    int paints = 0;
    const auto check = [&] {
        if (!atLastPaint) return;
        if (std::string m = Mismatch(ShownPicture(), scale, *atLastPaint); !m.empty())
            mismatches.push_back(m);
    };
    Draw2D->Image1->OnPaintBegin = [&](TObject*) {
        check();
        atLastPaint = CopyOfRaster();
        ++paints;
    };
    ControlPanel->Button1->Click();
    Draw2D->Image1->OnPaintBegin = nullptr;
    check();  // the last repaint
    if (paints != 17) mismatches.push_back(std::to_string(paints) + " repaints, not 17");
    return mismatches;
}

// The clipboard as another program sees it: xclip asks the owner for a PNG.
QImage ClipboardSeenByXclip() {
    QImage image;
    WaitUntil([&] {
        QProcess xclip;
        xclip.start("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"});
        // The owner is this process: it must keep answering while xclip waits.
        if (!WaitUntil([&] { return xclip.state() == QProcess::NotRunning; })) return false;
        xclip.waitForFinished();
        return xclip.exitCode() == 0 && image.loadFromData(xclip.readAllStandardOutput(), "PNG");
    });
    return image;
}

// Whether the hint comes up with this text: its first line, or all of it.
testing::AssertionResult ShowsHint(const char* text, bool whole = false) {
    const QString expected = QString::fromUtf8(text);
    QString seen;
    const bool shown = WaitUntil([&] {
        if (QToolTip::isVisible()) seen = whole ? QToolTip::text() : QToolTip::text().section('\n', 0, 0);
        return QToolTip::isVisible() && seen == expected;
    });
    if (shown) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the hint reads \"" << seen.toStdString() << '"';
}

// Whether the whole hint reads this once the mouse rests on pixel `at` of the picture.
testing::AssertionResult ShowsHintAt(QPoint at, const char* text) {
    MoveTo(Draw2D->Image1->Widget(), at);
    return ShowsHint(text, true);
}

template <class Widget>
Widget* ShownTopLevel() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<Widget*>(widget); found && found->isVisible()) return found;
    return nullptr;
}

// Opens the picture's context menu at `at` with a right click, and gives it in `menu` once it
// shows.
void OpenPictureMenu(QPoint at, QMenu*& menu) {
    ClickAt(Draw2D->Image1->Widget(), at, 3);
    menu = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu && menu->isVisible();
    })) << "no context menu";
}

// Chooses a command in the picture's context menu, opened at `at`, with the mouse.
void ChooseFromPictureMenu(const QString& command, QPoint at = {100, 100}) {
    QMenu* menu = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenPictureMenu(at, menu));
    for (QAction* action : menu->actions())
        if (action->text() == command) return ClickAt(menu, menu->actionGeometry(action).center());
    FAIL() << "no " << command.toStdString() << " in the menu";
}

// Chooses a command in a submenu of the picture's context menu, opened at `at`, with the mouse.
void ChooseFromPictureSubmenu(const QString& submenu, const QString& command, QPoint at) {
    QMenu* menu = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenPictureMenu(at, menu));
    QMenu* sub = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == submenu) {
            sub = action->menu();
            ClickAt(menu, menu->actionGeometry(action).center());
        }
    ASSERT_NE(sub, nullptr) << "no " << submenu.toStdString() << " in the menu";
    ASSERT_TRUE(WaitUntil([&] { return sub->isVisible() && QApplication::activePopupWidget() == sub; }))
        << "the submenu " << submenu.toStdString() << " does not open";
    for (QAction* action : sub->actions())
        if (action->text() == command) return ClickAt(sub, sub->actionGeometry(action).center());
    FAIL() << "no " << command.toStdString() << " in " << submenu.toStdString();
}

// Gives the keyboard to the drawing window by a click on the picture.
void ActivateDrawingWindow() {
    ClickAt(Draw2D->Image1->Widget(), {100, 100});
    ASSERT_TRUE(WaitUntil([] { return Draw2D->Widget()->isActiveWindow(); }));
}

bool Framed(QWidget* window) {
    return window->windowHandle() && window->windowHandle()->isExposed() &&
           window->frameGeometry() != window->geometry();
}

// Both windows framed by the window manager, neither covering the other.
bool SideBySide() {
    QWidget *picture = Draw2D->Widget(), *panel = ControlPanel->Widget();
    return Framed(picture) && Framed(panel) &&
           !picture->frameGeometry().intersects(panel->frameGeometry());
}

// The clipboard's text as another program sees it.
std::string ClipboardTextSeenByXclip() {
    QByteArray text;
    WaitUntil([&] {
        QProcess xclip;
        xclip.start("xclip", {"-selection", "clipboard", "-o"});
        if (!WaitUntil([&] { return xclip.state() == QProcess::NotRunning; })) return false;
        xclip.waitForFinished();
        text = xclip.readAllStandardOutput();
        return xclip.exitCode() == 0;
    });
    return text.toStdString();
}

// Lets the events of the next moments be handled, for checks that something did not happen.
void Settle() {
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
}

// The colour the cube view shows on screen inside the cut, a quarter of the way along its
// diagonal: away from the handle, which starts at its middle.
QRgb ShownMiddleOfTheCut() {
    const std::optional<TPlane> cut = ControlPanel->DrawnCut();
    if (!cut || !AxisOf(*cut)) return 0;
    const std::array<TCubePoint, 4> corners = CutCorners(*AxisOf(*cut), cut->Position);
    const TProjected middle = Project(CubeView->Projection(),
                                      {(3 * corners[0].R + corners[2].R) / 4, (3 * corners[0].G + corners[2].G) / 4,
                                       (3 * corners[0].B + corners[2].B) / 4});
    QWidget* box = CubeView->PaintBox1->Widget();
    const QPoint at = box->mapTo(box->window(), QPoint(int(middle.X), int(middle.Y)));
    return box->screen()->grabWindow(box->window()->winId(), at.x(), at.y(), 1, 1).toImage().pixel(0, 0);
}

bool IsDefaultView() {
    const TCubeOrientation shown = CubeView->Projection().Orientation, standard = DefaultOrientation();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (std::abs(shown.M[i][j] - standard.M[i][j]) > 1e-9) return false;
    return true;
}

class RealInput : public testing::Test {
protected:
    void SetUp() override {
        MoveAway();
        Application->CreateForm(ControlPanel);
        // Beside the control panel instead of partly under it, so that all of it is on screen.
        Draw2D->Left = 340;
        ASSERT_TRUE(WaitUntil(SideBySide)) << "the windows are not on screen side by side";
    }
    void TearDown() override {
        QToolTip::hideText();
        Application->DestroyForms();
    }
};

TEST_F(RealInput, EachRepaintOfARenderShowsTheRasterAsItIsThen) {
    EXPECT_EQ(RepaintsShowingOtherThanTheRaster(1), std::vector<std::string>());
}

// What a render put on the screen, with the labels of its lines (shown by a repaint of their
// parts alone) or without, comes back when another window has covered the picture.
TEST_F(RealInput, ARenderedPictureComesBackWhenUncovered) {
  for (const int lines : {0, 2}) {
    SCOPED_TRACE(lines ? "with hue lines" : "without lines");
    ControlPanel->ChooseLines(nullptr, lines);
    QWidget cover(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    QPalette colours = cover.palette();
    colours.setColor(QPalette::Window, Qt::yellow);
    cover.setPalette(colours);
    cover.setAutoFillBackground(true);
    Draw2D->FillImage(0, 0, 0);
    Draw2D->Image1->Repaint();
    ControlPanel->EditCoor->Text = "40";
    ControlPanel->Button1->Click();
    ASSERT_EQ(Mismatch(ShownPicture()), "") << "after the render";

    QWidget* picture = Draw2D->Image1->Widget();
    cover.setGeometry(QRect(picture->mapToGlobal(QPoint(0, 0)), QSize(256, 256)));
    cover.show();
    ASSERT_TRUE(WaitUntil([] { return !Mismatch(ShownPicture()).empty(); }))
        << "the other window never covered the picture";
    cover.hide();
    std::string mismatch;
    EXPECT_TRUE(WaitUntil([&] { return (mismatch = Mismatch(ShownPicture())).empty(); })) << mismatch;
  }
}

TEST_F(RealInput, RestingOnThePictureShowsThePixelsPositionAndColour) {
    struct Case {
        const char* what;
        TRadioButton* TControlPanel::*axis;  // null: no render before
        const char* coordinate;
        int x, y;
        const char* hint;
    };
    const Case cases[] = {
        {"before the first render, the white picture", nullptr, "", 12, 200,
         "x 12, y 200 \u2014 R 255, G 255, B 255 \u2014 #FFFFFF"},
        {"the red cut at 128", &TControlPanel::RedButton, "128", 12, 200,
         "x 12, y 200 \u2014 R 128, G 12, B 200 \u2014 #800CC8"},
        {"the blue cut at 7, top right", &TControlPanel::BlueButton, "7", 255, 0,
         "x 255, y 0 \u2014 R 255, G 0, B 7 \u2014 #FF0007"},
        {"the mouse moved on by a pixel", nullptr, "", 254, 1,
         "x 254, y 1 \u2014 R 254, G 1, B 7 \u2014 #FE0107"},
    };
    for (const Case& c : cases) {
        if (c.axis) {
            (ControlPanel->*c.axis)->Checked = true;
            ControlPanel->EditCoor->Text = c.coordinate;
            // Start pressed with the mouse: the control panel is the active window now.
            ClickAt(ControlPanel->Button1->Widget(), {30, 12});
            ASSERT_TRUE(WaitUntil([] { return ControlPanel->Widget()->isActiveWindow(); }));
        }
        MoveTo(Draw2D->Image1->Widget(), {c.x, c.y});
        EXPECT_TRUE(ShowsHint(c.hint)) << c.what;
    }

    // All of the hint: the colour as drawn with its HSL, CIELAB and OKLCH, and, viewed as seen
    // with a deficiency, the colour as the picture shows it.
    QToolTip::hideText();
    MoveAway();
    const char* kDrawn = "x 255, y 0 \u2014 R 255, G 0, B 7 \u2014 #FF0007\n"
                         "hsl(358.35 100% 50%) \u2014 lab(54.3% 80.84 68.11) \u2014 oklch(62.81% 0.257 28.85)";
    EXPECT_TRUE(ShowsHintAt({255, 0}, kDrawn));
    ChooseFromPictureSubmenu("View As", "Protanopia", {100, 100});
    ASSERT_TRUE(WaitUntil([] { return Draw2D->ViewAs() == colour::Vision::Protanopia; }));
    QToolTip::hideText();
    MoveAway();
    EXPECT_TRUE(ShowsHintAt({255, 0}, (std::string(kDrawn) +
                                       "\nAs seen with protanopia: R 109, G 95, B 0 \u2014 #6D5F00").c_str()));
}

TEST_F(RealInput, CopyPutsThePictureOnTheClipboard) {
    struct Case {
        const char* what;
        std::function<void()> copy;
    };
    const Case cases[] = {
        {"Copy Picture in the context menu", [] { ChooseFromPictureMenu("Copy Picture"); }},
        {"Ctrl+C in the drawing window", [] { ActivateDrawingWindow(); Keys("ctrl+c"); }},
    };
    ControlPanel->GreenButton->Checked = true;
    for (const char* coordinate : {"77", "200"}) {
        for (const Case& c : cases) {
            ControlPanel->EditCoor->Text = coordinate;
            ControlPanel->Button1->Click();
            QGuiApplication::clipboard()->clear();
            c.copy();
            EXPECT_EQ(Mismatch(ClipboardSeenByXclip()), "") << c.what << " at " << coordinate;
        }
    }
}

TEST_F(RealInput, SaveWritesAPngOrTellsWhyNot) {
    struct Case {
        const char* what;
        std::function<void()> save;
        const char* file;    // typed
        const char* reason;  // null: saved
        const char* saved;   // the file saved, where it is not the one typed
    };
    const Case cases[] = {
        {"Save Picture As\u2026 in the context menu",
         [] { ChooseFromPictureMenu(QString::fromUtf8("Save Picture As\u2026")); }, "cut.png", nullptr,
         nullptr},
        {"Ctrl+S, into a folder that does not exist", [] { ActivateDrawingWindow(); Keys("ctrl+s"); },
         "missing/cut.png", "No such file or directory", nullptr},
        {"Ctrl+S, a name ending in a dot", [] { ActivateDrawingWindow(); Keys("ctrl+s"); }, "trail.",
         nullptr, "trail.png"},
    };
    ControlPanel->BlueButton->Checked = true;
    ControlPanel->EditCoor->Text = "33";
    ControlPanel->Button1->Click();
    for (const Case& c : cases) {
        QTemporaryDir folder;
        const QString path = folder.filePath(c.file);
        c.save();
        ASSERT_TRUE(WaitUntil([] {
            auto* dialog = ShownTopLevel<QFileDialog>();
            return dialog && dialog->isActiveWindow();
        })) << c.what << ": no file dialog";
        QStringList confirmed;  // the name the dialog would ask about replacing
        QObject::connect(ShownTopLevel<QFileDialog>(), &QFileDialog::fileSelected,
                         [&](const QString& file) { confirmed << file; });
        Keys("ctrl+a");
        Xdotool({"type", path});
        Keys("Return");

        if (!c.reason) {
            const QString saved = folder.filePath(c.saved ? c.saved : c.file);
            EXPECT_TRUE(WaitUntil([&] { return !ShownTopLevel<QFileDialog>() && QFile::exists(saved); }))
                << c.what << ": nothing saved";
            EXPECT_EQ(confirmed.join('|').toStdString(), saved.toStdString()) << c.what;
            EXPECT_EQ(Mismatch(QImage(saved, "PNG")), "") << c.what;
            EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QString(c.saved ? c.saved : c.file)})
                << c.what;
            continue;
        }
        // The message box runs its own loop; the check reads it there and closes it.
        QString message;
        QPoint offCentre;  // of the box from the drawing window
        EXPECT_TRUE(WaitUntil([&] {
            auto* box = ShownTopLevel<QMessageBox>();
            if (!box || !Framed(box)) return false;
            message = box->text();
            offCentre = box->frameGeometry().center() - Draw2D->Widget()->frameGeometry().center();
            box->done(QMessageBox::Ok);
            return true;
        })) << c.what << ": no message";
        // The toolkit centres the box's frame on the window's client area: the title bars shift
        // it by a few pixels. Centred on the screen it would be hundreds of pixels off.
        EXPECT_LE(offCentre.manhattanLength(), 32)
            << c.what << ": the box is " << offCentre.x() << ", " << offCentre.y()
            << " off the drawing window's centre";
        EXPECT_TRUE(message.contains(path) && message.contains(c.reason))
            << c.what << ": " << message.toStdString();
        EXPECT_TRUE(QDir(folder.path()).isEmpty()) << c.what;
    }
}

TEST_F(RealInput, KeysAndWheelStepTheCoordinateAndRenderUnderTheHint) {
    struct Case {
        const char* what;
        const char* text;
        const char* key;  // null: the wheel
        int wheelButton;  // 4 away from the user, 5 towards
        const char* stepped;
        const char* hint;  // for pixel (16, 32) afterwards
    };
    const Case cases[] = {
        {"Enter presses Start", "200", "Return", 0, "200",
         "x 16, y 32 \u2014 R 200, G 16, B 32 \u2014 #C81020"},
        {"so does the keypad's Enter", "$10", "KP_Enter", 0, "$10",
         "x 16, y 32 \u2014 R 16, G 16, B 32 \u2014 #101020"},
        {"Up", "128", "Up", 0, "129", "x 16, y 32 \u2014 R 129, G 16, B 32 \u2014 #811020"},
        {"Down stops at 0", "0", "Down", 0, "0", "x 16, y 32 \u2014 R 0, G 16, B 32 \u2014 #001020"},
        {"Page Up stops at 255", "250", "Prior", 0, "255",
         "x 16, y 32 \u2014 R 255, G 16, B 32 \u2014 #FF1020"},
        {"Page Down from the 255 that -1 gives", "-1", "Next", 0, "239",
         "x 16, y 32 \u2014 R 239, G 16, B 32 \u2014 #EF1020"},
        {"the wheel away from the user", "300", nullptr, 4, "45",
         "x 16, y 32 \u2014 R 45, G 16, B 32 \u2014 #2D1020"},
        {"the wheel towards the user", "12a", nullptr, 5, "11",
         "x 16, y 32 \u2014 R 11, G 16, B 32 \u2014 #0B1020"},
    };
    QWidget* edit = ControlPanel->EditCoor->Widget();
    for (const Case& c : cases) {
        Draw2D->FillImage(255, 255, 255);
        Draw2D->Image1->Repaint();
        ControlPanel->EditCoor->Text = c.text;
        ClickAt(edit, {edit->width() - 4, edit->height() / 2});
        ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == edit; })) << c.what;
        // Then the mouse rests on the picture, its hint up, while the keys go to the box.
        MoveTo(Draw2D->Image1->Widget(), {16, 32});
        ASSERT_TRUE(ShowsHint("x 16, y 32 \u2014 R 255, G 255, B 255 \u2014 #FFFFFF")) << c.what;
        if (c.key)
            Keys(c.key);
        else
            Xdotool({"click", QString::number(c.wheelButton)});

        const int coordinate = CoordinateOf(c.stepped);
        EXPECT_TRUE(WaitUntil([&] {
            return ControlPanel->EditCoor->Text() == c.stepped && IsRedCut(coordinate);
        })) << c.what << ": the box reads \"" << ControlPanel->EditCoor->Text() << '"';
        EXPECT_TRUE(ShowsHint(c.hint)) << c.what;
        // The screen, once the hint no longer covers part of the picture.
        QToolTip::hideText();
        std::string mismatch;
        EXPECT_TRUE(WaitUntil([&] { return (mismatch = Mismatch(ShownPicture())).empty(); }))
            << c.what << ": " << mismatch;
    }
}

TEST_F(RealInput, TheMenuKeyAndShiftF10OpenThePicturesMenuAtThePicture) {
    struct Case {
        const char* keys;
        const char* then;  // keys in the open menu; null: Escape closes it
    };
    const Case cases[] = {
        {"Menu", nullptr},
        {"shift+F10", nullptr},
        // Control Panel, above View As, Open Picture and Picture at the menu's end, from the
        // keyboard: the control panel, closed, comes back.
        {"Menu", "Up Up Up Up Return"},
    };
    for (const Case& c : cases) {
        if (c.then) ControlPanel->Widget()->close();
        ActivateDrawingWindow();
        MoveAway();  // the menu opens at the picture, not at the mouse
        Keys(c.keys);
        QMenu* menu = nullptr;
        ASSERT_TRUE(WaitUntil([&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu && menu->isVisible();
        })) << c.keys << ": no menu";
        QWidget* picture = Draw2D->Image1->Widget();
        const QRect shown(picture->mapToGlobal(QPoint(0, 0)), picture->size());
        EXPECT_TRUE(shown.contains(menu->geometry().topLeft()))
            << c.keys << ": the menu opens at " << menu->x() << ", " << menu->y();
        if (!c.then) {
            Keys("Escape");
            EXPECT_TRUE(WaitUntil([] { return !QApplication::activePopupWidget(); })) << c.keys;
            continue;
        }
        Xdotool(QStringList{"key"} + QString(c.then).split(' '));
        EXPECT_TRUE(WaitUntil([] { return ControlPanel->Visible && ControlPanel->Widget()->isActiveWindow(); }))
            << c.keys << " " << c.then << ": the control panel is not back";
    }
}

// xdotool runs while this process waits for it, so that all of its input is queued when the
// event loop runs again, as when input comes faster than renders.
TEST_F(RealInput, ABurstOfNotchesOrKeyRepeatsRendersOnceAndLosesNone) {
    struct Case {
        const char* what;
        const char* text;
        QStringList input;  // for xdotool
        bool overPicture;   // else in the coordinate box
        const char* stepped;
    };
    const Case cases[] = {
        {"200 notches away from the user", "0", {"click", "--repeat", "200", "--delay", "1", "4"}, true, "200"},
        {"300 notches towards the user", "255", {"click", "--repeat", "300", "--delay", "1", "5"}, true, "0"},
        {"100 repeats of Up", "28", {"key", "--repeat", "100", "--delay", "1", "Up"}, false, "128"},
    };
    QWidget* edit = ControlPanel->EditCoor->Widget();
    for (const Case& c : cases) {
        ControlPanel->EditCoor->Text = c.text;
        ClickAt(edit, {edit->width() - 4, edit->height() / 2});
        ASSERT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == edit; })) << c.what;
        if (c.overPicture)
            MoveTo(Draw2D->Image1->Widget(), {100, 100});
        else
            MoveAway();
        RenderCounter renders;
        Xdotool(c.input);
        const int coordinate = CoordinateOf(c.stepped);
        EXPECT_TRUE(WaitUntil([&] {
            return ControlPanel->EditCoor->Text() == c.stepped && IsRedCut(coordinate);
        })) << c.what << ": the box reads \"" << ControlPanel->EditCoor->Text() << '"';
        EXPECT_EQ(renders.Count(), 1) << c.what;
        QToolTip::hideText();
    }
}

TEST_F(RealInput, TheCubeViewOpensOnDemandFollowsTheCutTurnsAndOnlyHides) {
    EXPECT_EQ(CubeView, nullptr) << "the cube view is there at start-up";
    ControlPanel->Button1->Click();  // red at 128
    ActivateDrawingWindow();
    Keys("ctrl+3");
    ASSERT_TRUE(WaitUntil([] { return CubeView && Framed(CubeView->Widget()); })) << "no cube view";
    EXPECT_EQ(CubeView->Caption(), "Cube view");
    EXPECT_TRUE(WaitUntil([] { return qRed(ShownMiddleOfTheCut()) == 128; }));

    // The wheel over the view steps the cut, and the view shows the new one.
    QWidget* box = CubeView->PaintBox1->Widget();
    MoveTo(box, {box->width() / 2, box->height() / 2});
    Xdotool({"click", "4"});
    EXPECT_TRUE(WaitUntil([] {
        return ControlPanel->EditCoor->Text() == "129" && IsRedCut(129) &&
               qRed(ShownMiddleOfTheCut()) == 129;
    })) << "the box reads \"" << ControlPanel->EditCoor->Text() << '"';
    EXPECT_EQ(CubeView->PaintBox1->AccessibleDescription(),
              "RGB cube with the cut perpendicular to the red axis at 129");

    // Dragging turns the cube, the cut painted still; a double-click turns it back.
    MoveTo(box, {box->width() / 3, box->height() / 3});
    Xdotool({"mousedown", "1"});
    for (int step = 0; step < 8; ++step) Xdotool({"mousemove_relative", "--", "9", "5"});
    Xdotool({"mouseup", "1"});
    EXPECT_TRUE(WaitUntil([] { return !IsDefaultView() && qRed(ShownMiddleOfTheCut()) == 129; }));
    Xdotool({"click", "--repeat", "2", "--delay", "60", "1"});
    EXPECT_TRUE(WaitUntil(IsDefaultView)) << "a double-click leaves the cube turned";

    // Closing it only hides it; Ctrl+3 and the menu command bring it back, to the front.
    ASSERT_TRUE(WaitUntil([] { return CubeView->Widget()->isActiveWindow(); }));
    Keys("alt+F4");
    ASSERT_TRUE(WaitUntil([] { return !CubeView->Visible; })) << "the cube view stays on screen";
    EXPECT_FALSE(Application->Terminated());
    EXPECT_TRUE(Draw2D->Visible && ControlPanel->Visible);
    ChooseFromPictureMenu("Cube View");
    EXPECT_TRUE(WaitUntil([] { return CubeView->Visible && CubeView->Widget()->isActiveWindow(); }));
    ActivateDrawingWindow();
    Keys("ctrl+3");
    EXPECT_TRUE(WaitUntil([] { return CubeView->Widget()->isActiveWindow(); }));
}

TEST_F(RealInput, CopyColourPutsTheColourUnderThePointerOnTheClipboardAsText) {
    struct Case {
        const char* what;
        TRadioButton* TControlPanel::*axis;
        const char* coordinate;
        QPoint at;
        bool menu;  // false: Ctrl+Shift+C
        const char* text;
    };
    const Case cases[] = {
        {"Ctrl+Shift+C on the red cut at 128", &TControlPanel::RedButton, "128", {12, 200}, false, "#800CC8"},
        {"Copy Colour in the menu, on the blue cut at 7", &TControlPanel::BlueButton, "7", {255, 0}, true, "#FF0007"},
        {"Ctrl+Shift+C on the green cut at 171", &TControlPanel::GreenButton, "171", {10, 3}, false, "#0AAB03"},
    };
    for (const Case& c : cases) {
        (ControlPanel->*c.axis)->Checked = true;
        ControlPanel->EditCoor->Text = c.coordinate;
        ControlPanel->Button1->Click();
        QGuiApplication::clipboard()->setText("before");
        if (c.menu) {
            ChooseFromPictureMenu("Copy Colour", c.at);
        } else {
            ActivateDrawingWindow();
            MoveTo(Draw2D->Image1->Widget(), c.at);
            Keys("ctrl+shift+c");
        }
        EXPECT_TRUE(WaitUntil([&] { return ClipboardTextSeenByXclip() == c.text; }))
            << c.what << ": the clipboard holds \"" << ClipboardTextSeenByXclip() << '"';
    }

    // With the pointer off the picture there is no colour to copy: the clipboard keeps its text.
    QGuiApplication::clipboard()->setText("before");
    ActivateDrawingWindow();
    MoveAway();
    Keys("ctrl+shift+c");
    // F6, sent after it, activates the control panel: once it has, the copy key has been handled.
    Keys("F6");
    ASSERT_TRUE(WaitUntil([] { return ControlPanel->Widget()->isActiveWindow(); }))
        << "F6 after the copy key did not reach the program";
    EXPECT_EQ(ClipboardTextSeenByXclip(), "before");
}

TEST_F(RealInput, CopyColourAsPutsTheNotationsOfTheColourAsDrawnOnTheClipboard) {
    struct Case {
        const char* notation;
        const char* text;
    };
    // The blue cut at 7, pixel (255, 0): #FF0007.
    const Case cases[] = {
        {"Hex", "#ff0007"},
        {"rgb()", "rgb(255 0 7)"},
        {"hsl()", "hsl(358.35 100% 50%)"},
        {"hwb()", "hwb(358.35 0% 0%)"},
        {"lab()", "lab(54.3% 80.84 68.11)"},
        {"lch()", "lch(54.3% 105.71 40.12)"},
        {"oklab()", "oklab(62.81% 0.225 0.124)"},
        {"oklch()", "oklch(62.81% 0.257 28.85)"},
    };
    ControlPanel->BlueButton->Checked = true;
    ControlPanel->EditCoor->Text = "7";
    ControlPanel->Button1->Click();
    for (const colour::Vision vision : {colour::Vision::Normal, colour::Vision::Tritanopia}) {
        // As seen with a deficiency the picture shows other colours; the text is still the cube's.
        ControlPanel->ViewAs(vision);
        for (const Case& c : cases) {
            QGuiApplication::clipboard()->setText("before");
            ChooseFromPictureSubmenu("Copy Colour As", c.notation, {255, 0});
            EXPECT_TRUE(WaitUntil([&] { return ClipboardTextSeenByXclip() == c.text; }))
                << c.notation << " seen with " << colour::VisionName(vision) << ": the clipboard holds \""
                << ClipboardTextSeenByXclip() << '"';
        }
    }
}

TEST_F(RealInput, CtrlOOpensAPictureAndAClickOnItMovesTheCutThroughThePixelsColour) {
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Three pixels side by side: red 40, 200 and 97.
    QImage picture(3, 1, QImage::Format_RGB32);
    picture.setPixel(0, 0, qRgb(40, 10, 20)), picture.setPixel(1, 0, qRgb(200, 30, 60));
    picture.setPixel(2, 0, qRgb(97, 250, 5));
    const QString file = dir.filePath("three.png");
    ASSERT_TRUE(picture.save(file));
    ControlPanel->RedButton->Checked = true;
    ControlPanel->Button1->Click();

    ActivateDrawingWindow();
    Keys("ctrl+o");
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        dialog = Draw2D->Widget()->findChild<QFileDialog*>();
        return dialog && dialog->isVisible() && dialog->isActiveWindow();
    })) << "no Open Picture dialog";
    EXPECT_EQ(dialog->windowTitle(), "Open Picture");
    // The file's name typed into the dialog, as a user would.
    Xdotool({"type", "--delay", "20", file});
    Keys("Return");
    ASSERT_TRUE(WaitUntil([] {
        return PictureWindow && PictureWindow->FileName() != "" && Framed(PictureWindow->Widget());
    })) << "the picture window does not come with the picture";
    EXPECT_EQ(PictureWindow->FileName(), file.toStdString());

    // Fitted to the window: three blocks side by side; a click in the middle of each.
    QWidget* image = PictureWindow->Image1->Widget();
    ASSERT_TRUE(WaitUntil([&] { return image->isVisible() && image->width() > 3; }));
    const int side = image->width() / 3;
    // The cut through the pixel's colour shows that colour marked at its place (green across,
    // blue down), and nothing else marked.
    struct Case {
        int pixel;
        int coordinate;
        int green, blue;
    };
    for (const Case& c : {Case{1, 200, 30, 60}, Case{2, 97, 250, 5}, Case{0, 40, 10, 20}}) {
        ClickAt(image, QPoint(c.pixel * side + side / 2, image->height() / 2));
        EXPECT_TRUE(WaitUntil([&] { return ControlPanel->DrawnCut() == AxisPlane(TAxis::Red, c.coordinate); }))
            << "pixel " << c.pixel << ": the cut is at " << int(ControlPanel->DrawnCut()->Position);
        EXPECT_TRUE(IsRedCutMarkedAt(c.coordinate, c.green, c.blue)) << "pixel " << c.pixel;
    }
}

// The angle between two unit normals, in degrees.
double DegreesApart(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    const double cosine = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    return std::acos(std::clamp(cosine, -1.0, 1.0)) * 180 / 3.14159265358979323846;
}

TEST_F(RealInput, TheCubeViewTiltsThePlaneByItsHandleItsKeysAndItsMenu) {
    ControlPanel->Button1->Click();  // red at 128
    ActivateDrawingWindow();
    Keys("ctrl+3");
    ASSERT_TRUE(WaitUntil([] { return CubeView && Framed(CubeView->Widget()) && CubeView->Cut(); }));
    QWidget* box = CubeView->PaintBox1->Widget();

    // Dragging the knob tilts the plane; the picture and the view follow while the button is
    // held, the position kept.
    const TPointF knob = *CubeView->HandleKnob();
    MoveTo(box, QPoint(int(std::lround(knob.X)), int(std::lround(knob.Y))));
    Xdotool({"mousedown", "1"});
    for (int step = 0; step < 6; ++step) Xdotool({"mousemove_relative", "--", "-6", "-8"});
    EXPECT_TRUE(WaitUntil([] {
        const std::optional<TPlane> cut = ControlPanel->DrawnCut();
        return cut && !AxisOf(*cut) && Raster().HasTransparency() && CubeView->Cut() == cut;
    })) << "dragging the handle leaves the plane as it was";
    Xdotool({"mouseup", "1"});
    EXPECT_TRUE(IsDefaultView()) << "dragging the handle turns the cube";
    ASSERT_TRUE(ControlPanel->DrawnCut());
    EXPECT_EQ(ControlPanel->DrawnCut()->Position, 128);
    EXPECT_EQ(ControlPanel->EditCoor->Text(), "128");
    EXPECT_GT(DegreesApart(ControlPanel->DrawnCut()->Normal, {1, 0, 0}), 5);

    // Shift+Right by a degree, Shift+Page Up by fifteen.
    struct Case {
        const char* keys;
        double degrees;
    };
    for (const Case& c : {Case{"shift+Right", 1}, Case{"shift+Prior", 15}, Case{"shift+Up", 1}}) {
        ASSERT_TRUE(WaitUntil([] { return CubeView->Widget()->isActiveWindow(); }));
        const std::array<double, 3> before = ControlPanel->DrawnCut()->Normal;
        Keys(c.keys);
        EXPECT_TRUE(WaitUntil([&] { return ControlPanel->DrawnCut()->Normal != before; })) << c.keys;
        EXPECT_NEAR(DegreesApart(ControlPanel->DrawnCut()->Normal, before), c.degrees, 1e-6) << c.keys;
    }

    // The view's menu sets a preset plane, which the picture's menu then shows checked.
    ClickAt(box, {box->width() / 2, 20}, 3);
    QMenu* menu = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu && menu->isVisible();
    })) << "no context menu over the cube view";
    QAction* plane = menu->actions().value(0);
    ASSERT_TRUE(plane && plane->menu()) << "no Plane submenu";
    EXPECT_EQ(plane->text(), "Plane");
    ClickAt(menu, menu->actionGeometry(plane).center());
    QMenu* planes = plane->menu();
    ASSERT_TRUE(WaitUntil([&] { return planes->isVisible(); }));
    QAction* grey = nullptr;
    for (QAction* action : planes->actions())
        if (action->text() == "Perpendicular to the Grey Axis") grey = action;
    ASSERT_NE(grey, nullptr);
    ClickAt(planes, planes->actionGeometry(grey).center());
    EXPECT_TRUE(WaitUntil([] {
        return ControlPanel->DrawnCut() && HasNormal(*ControlPanel->DrawnCut(), {1, 1, 1}) &&
               CubeView->Cut() == ControlPanel->DrawnCut();
    })) << "the preset is not drawn";
    EXPECT_EQ(Draw2D->Image1->ProposedFileName(), "cut-grey-128.png");

    // Off the hexagon the hint says so and Copy Colour copies nothing; on it, the colour.
    MoveAway();
    ActivateDrawingWindow();
    MoveTo(Draw2D->Image1->Widget(), {2, 2});
    EXPECT_TRUE(ShowsHint("outside the cube"));
    QGuiApplication::clipboard()->setText("before");
    Keys("ctrl+shift+c");
    Settle();
    EXPECT_EQ(ClipboardTextSeenByXclip(), "before");
    QToolTip::hideText();
    MoveTo(Draw2D->Image1->Widget(), {128, 128});
    Keys("ctrl+shift+c");
    EXPECT_TRUE(WaitUntil([] { return ClipboardTextSeenByXclip() != "before"; }));
    const std::string copied = ClipboardTextSeenByXclip();
    ASSERT_EQ(copied.size(), 7u) << copied;
    const int rgb = std::stoi(copied.substr(1), nullptr, 16);
    EXPECT_NEAR((rgb >> 16) + (rgb >> 8 & 0xFF) + (rgb & 0xFF), 384, 1) << copied;
}

// Run with QT_SCALE_FACTOR=2.
TEST(HiDpi, EveryPixelOfThePictureIsASharpTwoByTwoBlockAndHintsItsOwnPosition) {
    ASSERT_EQ(qApp->devicePixelRatio(), 2.0);
    Application->CreateForm(ControlPanel);
    Draw2D->Left = 340;
    ASSERT_TRUE(WaitUntil(SideBySide));
    ControlPanel->Button1->Click();
    Draw2D->Image1->Repaint();
    EXPECT_EQ(Mismatch(ShownPicture(), 2), "");

    EXPECT_EQ(RepaintsShowingOtherThanTheRaster(2), std::vector<std::string>());

    // The mouse on the lower right device pixel of the block of pixel (12, 200).
    const QPoint block = OnScreen(Draw2D->Image1->Widget(), {12, 200});
    Xdotool({"mousemove", QString::number(block.x() + 1), QString::number(block.y() + 1)});
    EXPECT_TRUE(ShowsHint("x 12, y 200 \u2014 R 128, G 12, B 200 \u2014 #800CC8"));
    QToolTip::hideText();
    Application->DestroyForms();
}

}  // namespace
