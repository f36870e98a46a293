#include "forms/PaintBox.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include <QContextMenuEvent>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>
#include <QWheelEvent>
#include <QWidget>

#include "forms/PictureMenu.h"
#include "forms/PixelConversion.h"
#include "forms/QtPlatform.h"
#include "forms/QtText.h"

// Hands the widget's painting and mouse to the paint box's handlers.
class PaintBoxWidget : public QWidget {
public:
    PaintBoxWidget(QWidget* parent, TPaintBox& box) : QWidget(parent), box_(box) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        box_.Paint(painter);
    }

    void mousePressEvent(QMouseEvent* event) override { Report(box_.OnMouseDown, event); }
    void mouseReleaseEvent(QMouseEvent* event) override { Report(box_.OnMouseUp, event); }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (!box_.OnMouseMove) return QWidget::mouseMoveEvent(event);
        const QPoint at = event->position().toPoint();
        InvokeHandler([&](TObject* sender) { box_.OnMouseMove(sender, at.x(), at.y()); }, &box_);
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (!box_.OnDblClick) return QWidget::mouseDoubleClickEvent(event);
        InvokeHandler(box_.OnDblClick, &box_);
    }

    void wheelEvent(QWheelEvent* event) override {
        if (!box_.OnMouseWheel) return QWidget::wheelEvent(event);
        HandOnWholeNotches(event, wheelRest_, box_.OnMouseWheel, &box_);
    }

    void contextMenuEvent(QContextMenuEvent* event) override {
        if (!menu_ || menu_->isEmpty()) return QWidget::contextMenuEvent(event);
        menu_->popup(event->globalPos());
    }

public:
    QMenu& Menu() {
        if (!menu_) menu_ = new QMenu(this);
        return *menu_;
    }

private:
    void Report(const TMouseEvent& handler, QMouseEvent* event) {
        if (!handler) return;
        if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) return;
        const QPoint at = event->position().toPoint();
        const TMouseButton button = event->button() == Qt::LeftButton ? mbLeft : mbRight;
        InvokeHandler([&](TObject* sender) { handler(sender, button, at.x(), at.y()); }, &box_);
    }

    TPaintBox& box_;
    QMenu* menu_ = nullptr;
    int wheelRest_ = 0;
};

void TPaintBox::AddMenuChoice(const std::string& Submenu, const std::string& Caption, TNotifyEvent OnClick,
                              std::function<bool()> Checked) {
    ::AddMenuChoice(static_cast<PaintBoxWidget*>(Widget())->Menu(), *this, ToQString(Submenu),
                    ToQString(Caption), std::move(OnClick), std::move(Checked));
}

TPaintBox::TPaintBox(TComponent* Owner, TWinControl* Parent)
    : TControl(Owner, Parent, new PaintBoxWidget(Parent ? Parent->Widget() : nullptr, *this)) {
    // Moves are reported without a button held too.
    Widget()->setMouseTracking(true);
}

void TPaintBox::Paint(QPainter& painter) {
    if (!OnPaint) return;
    painter.setRenderHint(QPainter::Antialiasing);
    canvas_.painter_ = &painter;
    InvokeHandler(OnPaint, this);
    canvas_.painter_ = nullptr;
}

// ---------------------------------------------------------------------------------------------
// The canvas

namespace {

QPen PenOf(const TPaintPen& pen) {
    QPen result(ToQColor(pen.Color), pen.Width);
    result.setCapStyle(Qt::SquareCap);
    result.setJoinStyle(Qt::MiterJoin);
    return result;
}

}  // namespace

// What the canvas remembers of its texts: the images TextLabel has made, for the font and the
// device pixel ratio they were made in, and the widths TextWidth has measured, for the font they
// were measured in. A change of font or ratio makes them anew, as they are next asked for.
struct TPaintCanvas::TextMemory {
    // Enough for every label a view shows over many frames; past it they are all made anew, so
    // that a stream of different texts cannot hold memory without end.
    static constexpr std::size_t kMostKept = 256;
    using Key = std::tuple<std::string, TColor, TColor, int, int>;  // text, colours, margins

    struct Label {
        QImage image;
        QPoint corner;  // the image's top-left corner from the text's, in device pixels
    };
    QFont labelFont;
    qreal ratio = 0;
    std::map<Key, Label> labels;

    QFont measuredFont;
    int height = 0;
    std::map<std::string, int> widths;

    // Forgets what was measured unless it was in `font`.
    void Measuring(const QFont& font) {
        if (font == measuredFont && widths.size() < kMostKept) return;
        widths.clear();
        measuredFont = font;
        height = QFontMetrics(font).height();
    }
};

TPaintCanvas::TPaintCanvas(TPaintBox& box) : box_(box), texts_(std::make_unique<TextMemory>()) {}

TPaintCanvas::~TPaintCanvas() = default;

void TPaintCanvas::MoveTo(double X, double Y) { penPos_ = {X, Y}; }

void TPaintCanvas::LineTo(double X, double Y) {
    if (painter_) {
        painter_->setPen(PenOf(pen_));
        painter_->drawLine(QPointF(penPos_.X, penPos_.Y), QPointF(X, Y));
    }
    penPos_ = {X, Y};
}

void TPaintCanvas::Polygon(const std::vector<TPointF>& Points) {
    if (!painter_) return;
    QPolygonF polygon;
    for (const TPointF& p : Points) polygon << QPointF(p.X, p.Y);
    painter_->setPen(PenOf(pen_));
    painter_->setBrush(ToQColor(brush_.Color));
    painter_->drawPolygon(polygon);
}

void TPaintCanvas::TextOut(double X, double Y, const std::string& Text) {
    if (!painter_) return;
    const QFontMetricsF metrics(painter_->font());
    painter_->setPen(ToQColor(pen_.Color));
    painter_->drawText(QPointF(X, Y + metrics.ascent()), ToQString(Text));
}

void TPaintCanvas::TextLabel(double X, double Y, const std::string& Text, double MarginX,
                             double MarginY) {
    if (!painter_) return;
    const QFont& font = painter_->font();
    const qreal ratio = painter_->device()->devicePixelRatio();
    TextMemory& memory = *texts_;
    if (ratio != memory.ratio || font != memory.labelFont || memory.labels.size() >= memory.kMostKept) {
        memory.labels.clear();
        memory.labelFont = font;
        memory.ratio = ratio;
    }
    // The margins in whole device pixels, the nearest to those asked for.
    const int marginX = static_cast<int>(std::lround(MarginX * ratio));
    const int marginY = static_cast<int>(std::lround(MarginY * ratio));
    const TColor pen = ColorToRGB(pen_.Color), brush = ColorToRGB(brush_.Color);
    TextMemory::Label& label = memory.labels[{Text, pen, brush, marginX, marginY}];
    if (label.image.isNull()) {
        // In device pixels from the text's top-left corner: the box as large as TextWidth and
        // TextHeight say the text is, and the margins, grown where the text's ink, and a pixel
        // around it, reaches farther (an italic's overhang, a glyph wider than its advance).
        const QFontMetrics metrics(font);
        const QString text = ToQString(Text);
        const double ascent = QFontMetricsF(font).ascent();
        int left = -marginX, top = -marginY;
        int right = static_cast<int>(std::ceil(metrics.horizontalAdvance(text) * ratio)) + marginX;
        int bottom = static_cast<int>(std::ceil(metrics.height() * ratio)) + marginY;
        if (!text.isEmpty()) {
            const QRectF ink = QRectF(metrics.boundingRect(text)).translated(0, ascent);
            left = std::min(left, static_cast<int>(std::floor(ink.left() * ratio)) - 1);
            top = std::min(top, static_cast<int>(std::floor(ink.top() * ratio)) - 1);
            right = std::max(right, static_cast<int>(std::ceil(ink.right() * ratio)) + 1);
            bottom = std::max(bottom, static_cast<int>(std::ceil(ink.bottom() * ratio)) + 1);
        }
        // Opaque, as the box is: drawing the image is then a copy.
        QImage image(right - left, bottom - top, QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        // The text at the size the device shows it, whatever the image's own resolution.
        image.setDotsPerMeterX(painter_->device()->logicalDpiX() * 10000 / 254);
        image.setDotsPerMeterY(painter_->device()->logicalDpiY() * 10000 / 254);
        image.fill(ToQColor(brush));
        QPainter painter(&image);
        painter.setRenderHints(painter_->renderHints());
        painter.setFont(font);
        painter.setPen(ToQColor(pen));
        painter.drawText(QPointF(-left / ratio, -top / ratio + ascent), text);
        painter.end();
        label = {image, QPoint(left, top)};
    }
    // The text's corner on the nearest whole device pixel, as it was in the image: the image is
    // then copied as it is, neither blended nor resampled, and the text as sharp as it was made.
    const QTransform toDevice = painter_->deviceTransform();
    const QPointF at = toDevice.map(QPointF(X, Y));
    const QPointF corner(std::round(at.x()) + label.corner.x(), std::round(at.y()) + label.corner.y());
    painter_->drawImage(toDevice.inverted().map(corner), label.image);
}

// Measuring a text shapes it anew each time: each text's width is measured once for the font.
int TPaintCanvas::TextWidth(const std::string& Text) const {
    const QFont& font = box_.Widget()->font();
    texts_->Measuring(font);
    const auto [width, added] = texts_->widths.try_emplace(Text, 0);
    if (added) width->second = QFontMetrics(font).horizontalAdvance(ToQString(Text));
    return width->second;
}

int TPaintCanvas::TextHeight(const std::string&) const {
    texts_->Measuring(box_.Widget()->font());
    return texts_->height;
}

void TPaintCanvas::PlgDraw(TPointF TopLeft, TPointF TopRight, TPointF BottomLeft,
                           const TBitmap& Bitmap) {
    const int width = Bitmap.Width, height = Bitmap.Height;
    if (!painter_ || width == 0 || height == 0) return;
    const double w = width, h = height;
    const QTransform map((TopRight.X - TopLeft.X) / w, (TopRight.Y - TopLeft.Y) / w,
                         (BottomLeft.X - TopLeft.X) / h, (BottomLeft.Y - TopLeft.Y) / h,
                         TopLeft.X, TopLeft.Y);
    if (!map.isInvertible()) return;  // seen edge on: nothing to draw
    // 32-bit pixels are what the toolkit draws under a transform without converting each one
    // on the way: convert the bitmap in one pass into the canvas's own buffer first.
    converted_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    ConvertBgr24ToRgb32(Bitmap.Bits(), Bitmap.BytesPerLine(), converted_.data(), width, width,
                        height);
    // Transparent pixels are left out: what lies below shows through them.
    const bool transparency = Bitmap.HasTransparency();
    for (int y = 0; transparency && y < height; ++y) {
        const TRasterByte* opacity = Bitmap.OpacityLine(y);
        std::uint32_t* row = converted_.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x)
            if (opacity[x] == 0) row[x] = 0;
    }
    const QImage image(reinterpret_cast<const uchar*>(converted_.data()), width, height, 4 * width,
                       transparency ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    painter_->save();
    // Nearest-neighbour sampling, and edges not blended with what lies below: every point
    // drawn carries one of the bitmap's own colours.
    painter_->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter_->setRenderHint(QPainter::Antialiasing, false);
    painter_->setTransform(map, true);
    painter_->drawImage(QPointF(0, 0), image);
    painter_->restore();
}

void TPaintCanvas::DrawPixels(int X, int Y, int Width, int Height, const std::uint32_t* Pixels,
                              std::ptrdiff_t WordsPerLine) {
    if (!painter_ || Width <= 0 || Height <= 0) return;
    const QImage image(reinterpret_cast<const uchar*>(Pixels), Width, Height,
                       static_cast<qsizetype>(WordsPerLine * 4), QImage::Format_ARGB32_Premultiplied);
    painter_->drawImage(QPoint(X, Y), image);
}
