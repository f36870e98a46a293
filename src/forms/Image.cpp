#include "forms/Image.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QCursor>
#include <QHelpEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <QWidget>

#include "forms/PictureMenu.h"
#include "forms/PixelConversion.h"
#include "forms/PixelHint.h"
#include "forms/QtPlatform.h"
#include "forms/QtText.h"
#include "forms/X11.h"

// Paints the bitmap unscaled and unsmoothed. Each paint first converts the rows written since
// the last one, in one pass, into a 32-bit image kept for the purpose: the format the toolkit
// draws by copying, where it would otherwise convert the 24-bit pixels itself, one at a time and
// several times slower. An immediate repaint asks for just those rows, so a render's repaints
// each convert and put on the screen only the band they add; a paint the window asks for itself
// (uncovered, resized, a new scale) draws whatever it asks for from the image.
// While the bitmap covers the whole widget the widget is opaque, so that a repaint does not first
// paint what lies behind it (the window's and the panel's backgrounds) only to paint over it.
// The hint and the context menu are pieces of their own that the widget tells of its events.
class ImageWidget : public QWidget {
public:
    // Made before the image's picture is: the hint and the menu only keep where it lives.
    ImageWidget(QWidget* parent, TImage& image)
        : QWidget(parent),
          image_(image),
          hint_(*this, image.picture_, [this] { return PixelAt(MousePosition()); },
                [&image](int x, int y, std::string& text) {
                    if (image.OnPixelHint) image.OnPixelHint(&image, x, y, text);
                }),
          menu_(*this, image, image.picture_,
                [&image] { return std::string(image.ProposedFileName); },
                [this] { return MousePosition(); }) {
        QAccessible::installFactory(AccessibleImage);
    }

    PixelHint& Hint() { return hint_; }
    PictureMenu& Menu() { return menu_; }

    // To be called whenever the bitmap may have changed size. A fitted picture paints its
    // margins itself.
    void FitOpacity() {
        const TBitmap& bitmap = *image_.Picture->Bitmap;
        setAttribute(Qt::WA_OpaquePaintEvent,
                     proportional_ || (bitmap.Width >= width() && bitmap.Height >= height()));
    }

    bool Proportional() const { return proportional_; }
    void SetProportional(bool proportional) {
        proportional_ = proportional;
        FitOpacity();
        update();
    }

    // The bitmap pixel under the mouse, unless another window covers it there; while a command
    // chosen in the context menu runs, the one the menu was opened at.
    std::optional<QPoint> MousePixel() const {
        if (menu_.OpenedAt()) return PixelAt(*menu_.OpenedAt());
        if (!underMouse()) return std::nullopt;
        return PixelAt(MousePosition());
    }

    // Puts on the screen now the rows written since they were last shown, and whatever else
    // the window has waiting to be painted.
    void RepaintWrittenRows() {
        const TBitmap& bitmap = *image_.Picture->Bitmap;
        const TBitmap::WrittenRows written = bitmap.PeekWrittenRows();
        QRect rows = unshown_;
        if (!written.Empty())
            rows |= QRect(0, written.Top, bitmap.Width, written.Bottom - written.Top);
        if (proportional_) rows = rect();  // the rows land scaled, wherever the fit puts them
        repaint(rows & rect());
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        FitOpacity();
    }

    void paintEvent(QPaintEvent* event) override {
        TBitmap& bitmap = *image_.Picture->Bitmap;
        if (bitmap.Width == 0 || bitmap.Height == 0) return;
        const QSize size(bitmap.Width, bitmap.Height);
        TBitmap::WrittenRows written = bitmap.TakeWrittenRows();
        if (frame_.size() != size) {
            frame_ = QImage(size, QImage::Format_RGB32);
            written = {0, size.height()};
        }
        if (frame_.isNull()) return;  // no memory for a bitmap this large: nothing to show it in
        if (!written.Empty()) {
            ConvertBgr24ToRgb32(bitmap.Bits() + static_cast<std::ptrdiff_t>(written.Top) *
                                                    bitmap.BytesPerLine(),
                                bitmap.BytesPerLine(),
                                reinterpret_cast<std::uint32_t*>(frame_.scanLine(written.Top)),
                                static_cast<int>(frame_.bytesPerLine() / 4), size.width(),
                                written.Bottom - written.Top);
            unshown_ |= QRect(0, written.Top, size.width(), written.Bottom - written.Top);
        }
        // Rows converted but left out of this paint are still to be shown by the next repaint.
        const QRegion& region = event->region();
        if (region.rectCount() == 1 ? event->rect().contains(unshown_)
                                    : (QRegion(unshown_) - region).isEmpty())
            unshown_ = QRect();
        QPainter painter(this);
        if (proportional_) {
            // Scaled without smoothing, each pixel a block; the margins in the window's colour.
            const QRectF fitted = Fitted();
            painter.setClipRegion(region);
            painter.fillRect(rect(), palette().window());
            painter.drawImage(fitted, frame_);
            hint_.Painted();
            return;
        }
        // Unscaled: with a device pixel ratio above 1 each pixel is scaled up, and without the
        // smoothing hint it stays a sharp block. At a whole ratio each part painted maps onto
        // whole blocks, so the parts are drawn alone; at any other the image is drawn whole, in
        // the rectangle of its own size, clipped to the parts, for the same blocks as a whole.
        const qreal ratio = devicePixelRatioF();
        if (ratio == std::floor(ratio)) {
            for (const QRect& part : region) {
                const QRect area = part & QRect(QPoint(0, 0), size);
                if (!area.isEmpty()) painter.drawImage(area, frame_, area);
            }
        } else {
            painter.setClipRegion(region);
            painter.drawImage(QRect(QPoint(0, 0), size), frame_);
        }
        hint_.Painted();
    }

    bool event(QEvent* event) override {
        if (event->type() == QEvent::ToolTip &&
            hint_.HintRequested(static_cast<QHelpEvent*>(event)->globalPos()))
            return true;
        return QWidget::event(event);
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        hint_.MouseMoved(event->globalPosition().toPoint());
        QWidget::mouseMoveEvent(event);
    }

    void mousePressEvent(QMouseEvent* event) override {
        const std::optional<QPoint> pixel =
            event->button() == Qt::LeftButton ? PixelAt(event->position()) : std::nullopt;
        if (!pixel || !image_.OnPixelClick) return QWidget::mousePressEvent(event);
        const auto click = image_.OnPixelClick;  // it may replace itself while it runs
        InvokeHandler([&](TObject* sender) { click(sender, pixel->x(), pixel->y()); }, &image_);
    }

    void contextMenuEvent(QContextMenuEvent* event) override {
        if (!menu_.PopupAt(event->globalPos())) QWidget::contextMenuEvent(event);
    }

    void wheelEvent(QWheelEvent* event) override {
        if (!image_.OnMouseWheel) return QWidget::wheelEvent(event);
        if (HandOnWholeNotches(event, wheelRest_, image_.OnMouseWheel, &image_)) hint_.WheelHandled();
    }

private:
    // A screen reader sees the control as a picture, with the description the program gives.
    static QAccessibleInterface* AccessibleImage(const QString&, QObject* object) {
        auto* widget = dynamic_cast<ImageWidget*>(object);
        return widget ? new QAccessibleWidget(widget, QAccessible::Graphic) : nullptr;
    }

    // Where the picture lies over the widget: at its top-left corner, unscaled; fitted, in its
    // middle, scaled to the largest size that keeps its shape.
    QRectF Fitted() const {
        const TBitmap& bitmap = *image_.Picture->Bitmap;
        const QSizeF size(bitmap.Width, bitmap.Height);
        if (!proportional_ || size.isEmpty()) return QRectF(QPointF(0, 0), size);
        const QSizeF scaled = size.scaled(QSizeF(width(), height()), Qt::KeepAspectRatio);
        return QRectF(QPointF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
    }

    // The bitmap pixel at a position over the widget, if there is one.
    std::optional<QPoint> PixelAt(QPointF position) const {
        const TBitmap& bitmap = *image_.Picture->Bitmap;
        if (proportional_) {
            const QRectF fitted = Fitted();
            if (fitted.isEmpty()) return std::nullopt;
            position = QPointF((position.x() - fitted.left()) * bitmap.Width / fitted.width(),
                               (position.y() - fitted.top()) * bitmap.Height / fitted.height());
        }
        const int x = static_cast<int>(std::floor(position.x())), y = static_cast<int>(std::floor(position.y()));
        if (x < 0 || y < 0 || x >= bitmap.Width || y >= bitmap.Height) return std::nullopt;
        return QPoint(x, y);
    }

    // The mouse's position over the widget. The toolkit's own is rounded to whole logical
    // pixels, which with a device pixel ratio of 2 puts half of each pixel's 2 x 2 block in its
    // neighbour: on X, ask the server for the position in its own pixels instead.
    QPointF MousePosition() const {
        const QPoint rounded = mapFromGlobal(QCursor::pos());
        if (devicePixelRatioF() == 1.0) return rounded;
        const std::optional<QPointF> inWindow = X11PointerInWindow(*window());
        if (!inWindow) return rounded;
        return *inWindow - mapTo(window(), QPointF(0, 0));
    }

    TImage& image_;
    PixelHint hint_;
    PictureMenu menu_;
    QImage frame_;  // the bitmap as last painted, 32 bits a pixel
    QRect unshown_;  // rows of frame_ converted but not yet painted
    int wheelRest_ = 0;
    bool proportional_ = false;
};

TImage::TImage(TComponent* Owner, TWinControl* Parent)
    : TControl(Owner, Parent, new ImageWidget(Parent ? Parent->Widget() : nullptr, *this)) {
    // Drawing on the canvas, or resizing the bitmap, schedules a repaint in the normal course
    // of events.
    Picture->Bitmap->OnChange = [this] {
        if (ImageWidget* widget = View()) {
            widget->FitOpacity();
            widget->update();
        }
    };
}

ImageWidget* TImage::View() const { return static_cast<ImageWidget*>(Widget()); }
bool TImage::GetShowPixelHint() const { return View()->Hint().Enabled(); }
void TImage::SetShowPixelHint(bool show) { View()->Hint().SetEnabled(show); }
bool TImage::GetProportional() const { return View()->Proportional(); }
void TImage::SetProportional(bool proportional) { View()->SetProportional(proportional); }
const TBitmap* TImage::GetHintColours() const { return View()->Hint().ColourSource(); }
void TImage::SetHintColours(const TBitmap* colours) { View()->Hint().SetColourSource(colours); }
bool TImage::GetPictureMenu() const { return View()->Menu().HasPictureCommands(); }
void TImage::SetPictureMenu(bool menu) { View()->Menu().SetPictureCommands(menu); }

void TImage::AddMenuCommand(const std::string& Caption, const std::string& ShortCut,
                            TNotifyEvent OnClick) {
    const QKeySequence key(ToQString(ShortCut), QKeySequence::PortableText);
    if (key.isEmpty() != ShortCut.empty())
        throw std::invalid_argument("\"" + ShortCut + "\" is not a key (menu command \"" +
                                    Caption + "\")");
    View()->Menu().AddCommand(ToQString(Caption), key, std::move(OnClick));
}

void TImage::AddMenuToggle(const std::string& Caption, const std::string& ShortCut, TNotifyEvent OnClick,
                           std::function<bool()> Checked, std::function<bool()> Enabled) {
    const QKeySequence key(ToQString(ShortCut), QKeySequence::PortableText);
    if (key.isEmpty() != ShortCut.empty())
        throw std::invalid_argument("\"" + ShortCut + "\" is not a key (menu command \"" + Caption + "\")");
    View()->Menu().AddToggle(ToQString(Caption), key, std::move(OnClick), std::move(Checked), std::move(Enabled));
}

void TImage::AddSubmenuCommand(const std::string& Submenu, const std::string& Caption,
                               TNotifyEvent OnClick) {
    View()->Menu().AddSubmenuCommand(ToQString(Submenu), ToQString(Caption), std::move(OnClick));
}



void TImage::AddMenuChoice(const std::string& Submenu, const std::string& Caption, TNotifyEvent OnClick,
                           std::function<bool()> Checked) {
    View()->Menu().AddChoice(ToQString(Submenu), ToQString(Caption), std::move(OnClick), std::move(Checked));
}

std::string TImage::GetTransparentHint() const { return FromQString(View()->Hint().TransparentHint()); }
void TImage::SetTransparentHint(const std::string& hint) { View()->Hint().SetTransparentHint(ToQString(hint)); }

void TImage::Repaint() {
    if (auto* widget = static_cast<ImageWidget*>(Widget())) widget->RepaintWrittenRows();
}

bool TImage::MousePixel(int& X, int& Y) const {
    const std::optional<QPoint> pixel = View()->MousePixel();
    if (!pixel) return false;
    X = pixel->x();
    Y = pixel->y();
    return true;
}
