#include "forms/Image.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QBackingStore>
#include <QCoreApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QHelpEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPointer>
#include <QPainter>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include "forms/PictureMenu.h"
#include "forms/PixelConversion.h"
#include "forms/PixelHint.h"
#include "forms/QtPlatform.h"
#include "forms/QtText.h"
#include "forms/Region.h"
#include "forms/X11.h"

namespace {

// Counts every event the application delivers, whatever it is for: while the count stands, no
// widget has moved, been shown, hidden, covered or resized, and no window has changed its
// screen, ratio or exposure, since each of these comes with an event.
class EventCounter : public QObject {
public:
    static std::uint64_t count;

protected:
    bool eventFilter(QObject*, QEvent*) override {
        ++count;
        return false;
    }
};

std::uint64_t EventCounter::count = 0;

// The events delivered so far; counted from the first call, and anew for each application
// object (the count goes on, so that no figure comes twice).
std::uint64_t DeliveredEvents() {
    static QPointer<EventCounter> counter;
    if (!counter) {
        QCoreApplication* application = QCoreApplication::instance();
        if (!application) return ++EventCounter::count;  // nothing to watch: never the same
        counter = new EventCounter;
        counter->setParent(application);
        application->installEventFilter(counter);
        ++EventCounter::count;
    }
    return EventCounter::count;
}

}  // namespace

// Paints the bitmap unscaled and unsmoothed. Each paint first converts the rows written since
// the last one, in one pass, into a 32-bit image kept for the purpose: the format the toolkit
// draws by copying, where it would otherwise convert the 24-bit pixels itself, one at a time and
// several times slower. An immediate repaint asks for just those rows, so a render's repaints
// each convert and put on the screen only the band they add; a paint the window asks for itself
// (uncovered, resized, a new scale) draws whatever it asks for from the image.
// While the bitmap covers the whole widget the widget is opaque, so that a repaint does not first
// paint what lies behind it (the window's and the panel's backgrounds) only to paint over it.
// The hint and the context menu are pieces of their own that the widget tells of its events.
// An immediate repaint of written rows skips the toolkit's paint where the widget lies in plain
// sight (see PutWrittenRows): on X11 the image is memory shared with the X server, and the rows
// go straight into the window, one request and no round trip; elsewhere they are converted
// straight into the toolkit's backing store and only their band is flushed.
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
        ScheduleRepaint();
    }

    // Has the toolkit repaint the whole widget in the normal course of events.
    void ScheduleRepaint() {
        paintDue_ = true;
        update();
    }

    // The bitmap has changed: drawn on, its rows marked written, or resized. Resized, the whole
    // widget is repainted in the normal course of events. Drawn on, only the rows written need
    // painting: by the program's own repaint (as a render's), or else, once the events waiting
    // have been handled, in the normal course of events; the rows a repaint has shown by then
    // are not painted again.
    void BitmapChanged() {
        FitOpacity();
        const TBitmap& bitmap = *image_.Picture->Bitmap;
        if (frame_.isNull() || frame_.size() != QSize(bitmap.Width, bitmap.Height)) return ScheduleRepaint();
        if (rowsPaintQueued_) return;
        rowsPaintQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                rowsPaintQueued_ = false;
                if (const QRect rows = RowsToPaint(); !rows.isEmpty()) update(rows);
            },
            Qt::QueuedConnection);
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
        if (PutWrittenRows()) return;
        repaint(RowsToPaint());
    }

    // The part of the widget that the rows written and those converted but not yet shown cover.
    QRect RowsToPaint() const {
        if (proportional_) return rect();  // the rows land scaled, wherever the fit puts them
        return RowsToPaint(image_.Picture->Bitmap->PeekWrittenRows());
    }
    // The same, with the rows written peeked already, unscaled.
    QRect RowsToPaint(const TBitmap::WrittenRows& written) const {
        QRect rows = unshown_;
        const int width = image_.Picture->Bitmap->Width;
        if (!written.Empty()) rows |= QRect(0, written.Top, width, written.Bottom - written.Top);
        return rows & rect();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        FitOpacity();
        ScheduleRepaint();
    }
    // Moved or shown, the widget is painted whole before rows are put straight into the window.
    void moveEvent(QMoveEvent* event) override {
        QWidget::moveEvent(event);
        ScheduleRepaint();
    }
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        ScheduleRepaint();
    }

    void paintEvent(QPaintEvent* event) override {
        TBitmap& bitmap = *image_.Picture->Bitmap;
        if (bitmap.Width == 0 || bitmap.Height == 0) return;
        if (image_.OnPaintBegin) InvokeHandler(image_.OnPaintBegin, &image_);
        ConvertWrittenRows(bitmap);
        if (frame_.isNull()) return;  // no memory for a bitmap this large: nothing to show it in
        const QSize size = frame_.size();
        // Rows converted but left out of this paint are still to be shown by the next repaint.
        const QRegion& region = event->region();
        if (event->rect().contains(rect()) &&
            (region.rectCount() == 1 || (QRegion(rect()) - region).isEmpty()))
            paintDue_ = false;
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

    // Converts the rows written since the last conversion into frame_, all of them if the
    // bitmap has changed size, and adds them to unshown_; and the rows shown without frame_
    // (stale_), which are on the screen already.
    void ConvertWrittenRows(TBitmap& bitmap) {
        const QSize size(bitmap.Width, bitmap.Height);
        TBitmap::WrittenRows written = bitmap.TakeWrittenRows();
        QRect rows = std::exchange(stale_, QRect());
        if (frame_.size() != size) {
            MakeFrame(size);
            written = {0, size.height()};
        }
        if (!written.Empty()) rows |= QRect(0, written.Top, size.width(), written.Bottom - written.Top);
        rows &= QRect(QPoint(0, 0), size);
        if (frame_.isNull() || rows.isEmpty()) return;
        if (shared_) shared_->WaitToWrite(rows.top(), rows.bottom() + 1);
        ConvertBgr24ToRgb32(bitmap.Bits() + static_cast<std::ptrdiff_t>(rows.top()) * bitmap.BytesPerLine(),
                            bitmap.BytesPerLine(),
                            reinterpret_cast<std::uint32_t*>(frame_.scanLine(rows.top())),
                            static_cast<int>(frame_.bytesPerLine() / 4), size.width(), rows.height());
        if (!written.Empty()) unshown_ |= QRect(0, written.Top, size.width(), written.Bottom - written.Top);
    }

    // frame_ for a bitmap of `size`: in memory shared with the X server where there is one
    // that can take it, otherwise the toolkit's own.
    void MakeFrame(QSize size) {
        frame_ = QImage();
        shared_ = X11SharedImage::Create(size.width(), size.height());
        if (shared_)
            frame_ = QImage(reinterpret_cast<uchar*>(shared_->Pixels()), size.width(), size.height(),
                            4 * size.width(), QImage::Format_RGB32);
        else
            frame_ = QImage(size, QImage::Format_RGB32);
    }

    // The immediate repaint of written rows without the toolkit's paint. On X11 the rows are
    // converted into the shared image and put from there into the X window, and drawn into the
    // toolkit's backing store as well, so that whatever the toolkit puts on the screen from there
    // later (the window uncovered) shows the same; elsewhere they go into the backing store and
    // its flush (see FlushWrittenRows). False, and nothing done, where the toolkit has to paint:
    // anything but the plain unscaled picture at a device pixel ratio of 1, a whole repaint still
    // due, the rows not all in sight.
    bool PutWrittenRows() {
        if (paintDue_ || proportional_ || !isVisible() || !updatesEnabled()) return false;
        TBitmap& bitmap = *image_.Picture->Bitmap;
        if (frame_.size() != QSize(bitmap.Width, bitmap.Height)) return false;
        const Placement& placed = Placed();
        if (!placed.direct || !placed.window->isExposed()) return false;
        // Text written alone since the last repaint: its areas, not their rows.
        if (const std::vector<TBitmap::WrittenArea>& areas = bitmap.WrittenAreasAlone();
            !areas.empty() && unshown_.isEmpty() && (!shared_ || stale_.isEmpty()))
            return PutWrittenAreas(bitmap, areas, placed);
        const TBitmap::WrittenRows written = bitmap.PeekWrittenRows();
        QRect rows = RowsToPaint(written);
        if (!placed.wholeInSight && !(QRegion(rows) - placed.inSight).isEmpty()) return false;
        if (image_.OnPaintBegin) InvokeHandler(image_.OnPaintBegin, &image_);
        if (!shared_) {
            FlushWrittenRows(bitmap, written, rows);
            return true;
        }
        ConvertWrittenRows(bitmap);
        const QRect all = unshown_;
        rows = all & rect();
        if (rows.isEmpty()) return true;
        const QRect inWindow = rows.translated(placed.offset);
        QBackingStore& store = *placed.store;
        store.beginPaint(inWindow);
        if (QPaintDevice* device = store.paintDevice()) CopyIntoStore(*device, rows, inWindow.topLeft());
        store.endPaint();
        shared_->Put(*placed.top, rows.x(), rows.y(), rows.width(), rows.height(), inWindow.x(), inWindow.y());
        unshown_ = rows == all ? QRect() : all;
        hint_.Painted();
        return true;
    }

    // Where the widget lies for a repaint straight into its window, and whether it can be done
    // there at all. Worked out anew only once the application has delivered an event since, as
    // each move, resize, exposure, change of screen, ratio, window or stacking, show or hide
    // comes with one: a render's repaints, all in one turn of the event loop, ask once.
    struct Placement {
        std::uint64_t events = 0;          // DeliveredEvents() when it was worked out
        bool known = false;
        bool direct = false;               // the rows can go straight into the window
        QWidget* top = nullptr;
        QBackingStore* store = nullptr;
        QWindow* window = nullptr;
        QPoint offset;                     // the widget's top-left corner in the window
        bool wholeInSight = false;         // no part of the widget is covered
        QRegion inSight;                   // otherwise, the part that is not
    };

    const Placement& Placed() {
        const std::uint64_t events = DeliveredEvents();
        if (placed_.known && placed_.events == events) return placed_;
        placed_ = Placement();
        placed_.events = events;
        placed_.known = true;
        QWidget* top = window();
        QBackingStore* store = top->backingStore();
        QWindow* handle = top->windowHandle();
        if (!store || !handle || devicePixelRatioF() != 1.0 || (shared_ && !shared_->Fits(*top)))
            return placed_;
        // Painted into the top-level window's X window, which a native window of its own would
        // cover.
        for (const QWidget* widget = this; widget != top; widget = widget->parentWidget())
            if (widget->internalWinId()) return placed_;
        placed_.top = top;
        placed_.store = store;
        placed_.window = handle;
        placed_.offset = mapTo(top, QPoint(0, 0));
        const QRegion inSight = visibleRegion();
        placed_.wholeInSight = inSight.rectCount() == 1 && inSight.boundingRect().contains(rect());
        if (!placed_.wholeInSight) placed_.inSight = inSight;
        placed_.direct = true;
        return placed_;
    }

    // The areas written alone (see TBitmap::WrittenAreasAlone), nothing else waiting to be shown,
    // put on the screen as PutWrittenRows puts rows: each converted straight into the backing
    // store off X11 (frame_ left behind for their rows, as stale_), into the shared image on X11
    // and put from there, each alone. False, and nothing done, where some of them are covered.
    bool PutWrittenAreas(TBitmap& bitmap, const std::vector<TBitmap::WrittenArea>& written, const Placement& placed) {
        std::vector<QRect> areas;
        for (const TBitmap::WrittenArea& area : written) {
            const QRect inWidget = QRect(area.Left, area.Top, area.Right - area.Left, area.Bottom - area.Top) & rect();
            if (!inWidget.isEmpty()) areas.push_back(inWidget);
        }
        const QRegion region = RegionOf(areas);
        if (!placed.wholeInSight && !(region - placed.inSight).isEmpty()) return false;
        if (image_.OnPaintBegin) InvokeHandler(image_.OnPaintBegin, &image_);
        const int bytesPerLine = bitmap.BytesPerLine();
        const auto bits = [&](const QRect& area) {
            return bitmap.Bits() + static_cast<std::ptrdiff_t>(area.y()) * bytesPerLine + 3 * area.x();
        };
        QBackingStore& store = *placed.store;
        const QRegion inWindow = region.translated(placed.offset);
        if (shared_) {
            for (const QRect& area : areas) {
                shared_->WaitToWrite(area.top(), area.bottom() + 1);
                ConvertBgr24ToRgb32(bits(area), bytesPerLine,
                                    reinterpret_cast<std::uint32_t*>(frame_.scanLine(area.y())) + area.x(),
                                    static_cast<int>(frame_.bytesPerLine() / 4), area.width(), area.height());
            }
            bitmap.TakeWrittenRows();
            store.beginPaint(inWindow);
            if (QPaintDevice* device = store.paintDevice())
                for (const QRect& area : areas) CopyIntoStore(*device, area, area.topLeft() + placed.offset);
            store.endPaint();
            for (const QRect& area : areas) {
                const QPoint to = area.topLeft() + placed.offset;
                shared_->Put(*placed.top, area.x(), area.y(), area.width(), area.height(), to.x(), to.y());
            }
            hint_.Painted();
            return true;
        }
        store.beginPaint(inWindow);
        if (QImage* image = StoreImage(store.paintDevice(), inWindow.boundingRect())) {
            bitmap.TakeWrittenRows();
            for (const QRect& area : areas) {
                stale_ |= QRect(0, area.y(), bitmap.Width, area.height());
                const QPoint to = area.topLeft() + placed.offset;
                ConvertBgr24ToRgb32(bits(area), bytesPerLine,
                                    reinterpret_cast<std::uint32_t*>(image->scanLine(to.y())) + to.x(),
                                    static_cast<int>(image->bytesPerLine() / 4), area.width(), area.height());
            }
        } else {
            // Through frame_: the rest of the areas' rows converted too are on the screen as they are.
            ConvertWrittenRows(bitmap);
            unshown_ = QRect();
            if (QPaintDevice* device = store.paintDevice())
                for (const QRect& area : areas) CopyIntoStore(*device, area, area.topLeft() + placed.offset);
        }
        store.endPaint();
        store.flush(inWindow, placed.window);
        hint_.Painted();
        return true;
    }

    // Off X11: the rows written (`written`, as peeked) and those converted but not yet shown,
    // `rows` of them in the widget, converted from the bitmap straight into the backing store
    // where it is an image of 32-bit pixels at a ratio of 1, and that band of the window flushed.
    // frame_ is left behind for the rows written, which the next paint converts (stale_). Into
    // any other store the rows go from frame_ through a painter.
    void FlushWrittenRows(TBitmap& bitmap, TBitmap::WrittenRows written, const QRect& rows) {
        QRect all = unshown_;
        if (!written.Empty()) all |= QRect(0, written.Top, bitmap.Width, written.Bottom - written.Top);
        if (rows.isEmpty()) {
            ConvertWrittenRows(bitmap);
            return;
        }
        QBackingStore& store = *placed_.store;
        const QRect inWindow = rows.translated(placed_.offset);
        const QRegion band(inWindow);  // one region for both the paint and the flush
        store.beginPaint(band);
        QImage* image = StoreImage(store.paintDevice(), inWindow);
        if (image) {
            bitmap.TakeWrittenRows();
            if (!written.Empty()) stale_ |= QRect(0, written.Top, bitmap.Width, written.Bottom - written.Top);
            ConvertBgr24ToRgb32(bitmap.Bits() + static_cast<std::ptrdiff_t>(rows.y()) * bitmap.BytesPerLine() +
                                    3 * rows.x(),
                                bitmap.BytesPerLine(),
                                reinterpret_cast<std::uint32_t*>(image->scanLine(inWindow.y())) + inWindow.x(),
                                static_cast<int>(image->bytesPerLine() / 4), rows.width(), rows.height());
        } else {
            ConvertWrittenRows(bitmap);
            if (QPaintDevice* device = store.paintDevice()) CopyIntoStore(*device, rows, inWindow.topLeft());
        }
        store.endPaint();
        store.flush(band, placed_.window);
        unshown_ = rows == all ? QRect() : all;
        hint_.Painted();
    }

    // The backing store's paint device as an image of 32-bit pixels at a ratio of 1 that holds
    // `area`; none if it is anything else.
    static QImage* StoreImage(QPaintDevice* device, const QRect& area) {
        if (!device || device->devType() != QInternal::Image) return nullptr;
        auto* image = static_cast<QImage*>(device);
        const QImage::Format format = image->format();
        if ((format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied) ||
            image->devicePixelRatio() != 1.0 || !image->rect().contains(area))
            return nullptr;
        return image;
    }

    // Copies `rows` of frame_ into the backing store's `device` at `to`: row by row where it is
    // an image of the same 32-bit pixels, otherwise through a painter.
    void CopyIntoStore(QPaintDevice& device, const QRect& rows, QPoint to) {
        if (QImage* image = StoreImage(&device, QRect(to, rows.size()))) {
            const auto bytes = static_cast<std::size_t>(4 * rows.width());
            for (int y = 0; y < rows.height(); ++y)
                std::memcpy(image->scanLine(to.y() + y) + 4 * to.x(),
                            frame_.constScanLine(rows.y() + y) + 4 * rows.x(), bytes);
            return;
        }
        QPainter painter(&device);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(to, frame_, rows);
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
    std::unique_ptr<X11SharedImage> shared_;  // frame_'s memory on X11, where the server shares it
    QImage frame_;  // the bitmap as last painted, 32 bits a pixel
    bool paintDue_ = true;  // the toolkit may still have to paint some of the widget
    bool rowsPaintQueued_ = false;  // BitmapChanged's look at the rows still to paint is waiting
    QRect unshown_;  // rows of frame_ converted but not yet painted
    QRect stale_;  // rows shown straight from the bitmap that frame_ has yet to be converted for
    Placement placed_;  // see Placed
    int wheelRest_ = 0;
    bool proportional_ = false;
};

TImage::TImage(TComponent* Owner, TWinControl* Parent)
    : TControl(Owner, Parent, new ImageWidget(Parent ? Parent->Widget() : nullptr, *this)) {
    // Drawing on the canvas schedules a repaint of the rows it wrote in the normal course of
    // events, resizing the bitmap one of the whole picture.
    Picture->Bitmap->OnChange = [this] {
        if (ImageWidget* widget = View()) widget->BitmapChanged();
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

void TImage::AddMenuSeparator() { View()->Menu().AddSeparator(); }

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
