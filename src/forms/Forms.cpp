#include "forms/Forms.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QWidget>
#include <QWindow>

#include "forms/QtPlatform.h"
#include "forms/QtText.h"
#include "forms/RunTime.h"

// The window behind a form: tells the form when it is closed or minimized.
class FormWindow : public QWidget {
public:
    explicit FormWindow(TForm& form) : form_(form) {}

protected:
    void closeEvent(QCloseEvent* event) override {
        event->accept();  // the window hides; for the main form the program ends as well
        form_.Closed();
    }

    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::WindowStateChange) form_.WindowStateChanged(isMinimized());
    }

private:
    TForm& form_;
};

namespace {

// Looks atoms up by name, all in one round trip to the X server.
template <std::size_t N>
std::array<xcb_atom_t, N> InternAtoms(xcb_connection_t* connection, const char* const (&names)[N]) {
    std::array<xcb_intern_atom_cookie_t, N> cookies;
    for (std::size_t i = 0; i < N; ++i)
        cookies[i] = xcb_intern_atom(connection, 0,
                                     static_cast<std::uint16_t>(std::strlen(names[i])), names[i]);
    std::array<xcb_atom_t, N> atoms;
    for (std::size_t i = 0; i < N; ++i) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookies[i], nullptr);
        atoms[i] = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
    }
    return atoms;
}

// Windows other than the main one belong to the application's taskbar entry, not to one of
// their own. Set while the window is unmapped: the toolkit merges its own states into these
// when it maps the window, and the window manager drops them when it is withdrawn again.
void KeepOffTaskbar(QWidget* window) {
    xcb_connection_t* connection = X11Connection();
    if (!connection || !window->isHidden()) return;
    const auto [state, skipTaskbar] =
        InternAtoms(connection, {"_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR"});
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()),
                        state, XCB_ATOM_ATOM, 32, 1, &skipTaskbar);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Forms

TForm::TForm()
    : TWinControl(nullptr, nullptr, new FormWindow(*this), true),
      Caption([this] { return FromQString(window_->windowTitle()); },
              [this](const std::string& v) { window_->setWindowTitle(ToQString(v)); }),
      ClientWidth([this] { return window_->width(); },
                  [this](const int& v) { SetClientSize(v, window_->height()); }),
      ClientHeight([this] { return window_->height(); },
                   [this](const int& v) { SetClientSize(window_->width(), v); }),
      Color([this] { return color_; }, [this](const TColor& v) { SetColor(v); }),
      Visible([this] { return Loading() ? pendingVisible_ : !window_->isHidden(); },
              [this](const bool& v) { SetVisible(v); }),
      window_(static_cast<FormWindow*>(Widget())) {}

TForm::~TForm() = default;

TForm::FrameMargins TForm::Frame() const {
    if (window_->isVisible()) {
        const QRect outer = window_->frameGeometry(), inner = window_->geometry();
        if (outer != inner)
            return {inner.left() - outer.left(), inner.top() - outer.top(),
                    outer.right() - inner.right(), outer.bottom() - inner.bottom()};
    }
    // Until the window manager has framed the window: the sizeable frame and caption bar the
    // forms' sizes were laid out with, so that a form gets the client area it was designed for.
    return {4, 23, 4, 4};
}

TControl::Bounds TForm::GetBounds() const {
    const FrameMargins m = Frame();
    return {window_->x(), window_->y(), window_->width() + m.left + m.right,
            window_->height() + m.top + m.bottom};
}

void TForm::SetBounds(const Bounds& b) {
    const FrameMargins m = Frame();
    window_->resize(std::max(0, b.width - m.left - m.right), std::max(0, b.height - m.top - m.bottom));
    PlaceFrame({b.left, b.top});
}

void TForm::SetClientSize(int width, int height) {
    // Resizing can move a window that is on screen but not yet framed so that its client area,
    // not its frame, lands on the position: keep the frame where it was.
    const QPoint position = window_->pos();
    window_->resize(std::max(0, width), std::max(0, height));
    PlaceFrame(position);
}

void TForm::PlaceFrame(QPoint position) {
    if (QWindow* handle = window_->windowHandle())
        handle->setFramePosition(position);
    else
        window_->move(position);
}

void TForm::SetColor(TColor color) {
    color_ = color;
    QPalette palette = window_->palette();
    const TColor rgb = ColorToRGB(color);
    palette.setColor(QPalette::Window, QColor(RedOf(rgb), GreenOf(rgb), BlueOf(rgb)));
    window_->setPalette(palette);
    window_->setAutoFillBackground(true);
}

void TForm::Create() {
    BeginLoading();
    LoadDefinition();
    ApplyTabOrder();
    EndLoading();
    InvokeHandler(OnCreate, this);
    if (pendingVisible_) SetVisible(true);
}

void TForm::SetVisible(bool visible) {
    if (Loading()) {
        pendingVisible_ = visible;
        return;
    }
    if (!visible) {
        window_->hide();
        return;
    }
    if (Application->MainForm() && Application->MainForm() != this) KeepOffTaskbar(window_);
    window_->show();
}

void TForm::BringToFront() {
    SetVisible(true);
    window_->raise();
    window_->activateWindow();
}

namespace {

// The focusable controls in the order the Tab key visits them: siblings by TabOrder, each
// container followed by what it holds.
void CollectTabOrder(const TWinControl& container, std::vector<QWidget*>& order) {
    std::vector<TWinControl*> children;
    for (TControl* control : container.Controls())
        if (auto* child = dynamic_cast<TWinControl*>(control)) children.push_back(child);
    std::stable_sort(children.begin(), children.end(), [](TWinControl* a, TWinControl* b) {
        return static_cast<int>(a->TabOrder) < static_cast<int>(b->TabOrder);
    });
    for (TWinControl* child : children) {
        order.push_back(child->Widget());
        CollectTabOrder(*child, order);
    }
}

}  // namespace

void TForm::ApplyTabOrder() {
    std::vector<QWidget*> order;
    CollectTabOrder(*this, order);
    for (std::size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

void TForm::Closed() {
    if (Application->MainForm() == this) Application->Terminate();
}

void TForm::WindowStateChanged(bool minimized) {
    if (Application->MainForm() != this) return;
    if (minimized)
        Application->HideOtherForms();
    else
        Application->ShowHiddenForms();
}

// ---------------------------------------------------------------------------------------------
// Handlers

void InvokeHandler(const TNotifyEvent& handler, TObject* sender) {
    if (!handler) return;
    try {
        handler(sender);
    } catch (const std::exception& error) {
        Application->ShowException(error);
    } catch (...) {
        Application->ShowException(std::runtime_error("An unknown exception escaped a handler."));
    }
}

// ---------------------------------------------------------------------------------------------
// The application

TApplication* const Application = new TApplication;  // lives as long as the process

namespace {

int signalPipe[2] = {-1, -1};

void OnTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
}

}  // namespace

void TApplication::Initialize(int& argc, char** argv) {
    if (qtApplication_) return;
    qtApplication_ = std::make_unique<QApplication>(argc, argv);
    // Only closing the main form ends the program; other windows just hide.
    QApplication::setQuitOnLastWindowClosed(false);
    WatchTerminationSignals();
    // Halt (the Exit button) ends the process from inside the event loop: destroy the forms and
    // the toolkit first, as the end of Run does. Left to the static destructors, the toolkit's
    // teardown drops font configuration memory on the floor, which LeakSanitizer reports.
    AddExitProcedure([] { Application->Finalize(); });
}

// A polite request to end (SIGTERM, SIGHUP when the session ends, SIGINT) ends the event loop
// as closing the main form does, so the program finishes normally.
void TApplication::WatchTerminationSignals() {
    if (signalPipe[0] != -1 || pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier =
        new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qtApplication_.get());
    QObject::connect(notifier, &QSocketNotifier::activated, [this] {
        char bytes[16];
        while (read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        Terminate();
    });
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) sigaction(signal, &action, nullptr);
}

void TApplication::Adopt(TForm* form) {
    forms_.emplace_back(form);
    form->Create();
    if (!mainForm_) mainForm_ = form;
}

void TApplication::Run() {
    if (!terminated_) {
        if (mainForm_) mainForm_->Visible = true;
        QApplication::exec();
    }
    Finalize();
}

void TApplication::Finalize() {
    DestroyForms();
    qtApplication_.reset();
}

void TApplication::Terminate() {
    terminated_ = true;
    QCoreApplication::exit(0);
}

std::string TApplication::Title() const {
    return FromQString(QCoreApplication::applicationName());
}

void TApplication::ShowException(const std::exception& error) {
    QMessageBox box(QMessageBox::Critical, ToQString(Title()), ToQString(error.what()),
                    QMessageBox::Ok);
    box.exec();
}

void TApplication::DestroyForms() {
    hiddenWithMainForm_.clear();
    mainForm_ = nullptr;
    while (!forms_.empty()) forms_.pop_back();
}

void TApplication::HideOtherForms() {
    for (const auto& form : forms_) {
        if (form.get() == mainForm_ || form->window_->isHidden()) continue;
        form->window_->hide();
        hiddenWithMainForm_.push_back(form.get());
    }
}

void TApplication::ShowHiddenForms() {
    for (TForm* form : hiddenWithMainForm_) {
        form->window_->setWindowState(form->window_->windowState() & ~Qt::WindowMinimized);
        KeepOffTaskbar(form->window_);
        form->window_->show();
    }
    hiddenWithMainForm_.clear();
}
