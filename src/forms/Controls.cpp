#include "forms/Controls.h"

#include <algorithm>
#include <cstdlib>

#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include "forms/QtText.h"

// ---------------------------------------------------------------------------------------------
// Components

TComponent::TComponent(TComponent* Owner) : owner_(Owner) {
    if (Owner) Owner->components_.push_back(this);
}

TComponent::~TComponent() { DestroyComponents(); }

void TComponent::EndLoading() {
    loading_ = false;
    for (TComponent* component : components_) component->Loaded();
}

void TComponent::DestroyComponents() {
    while (!components_.empty()) {
        TComponent* newest = components_.back();
        components_.pop_back();
        delete newest;
    }
}

// ---------------------------------------------------------------------------------------------
// Fonts

TFont::TFont(std::function<void()> onChange)
    : Name(Field(name_)),
      Height(Field(height_)),
      Charset(Field(charset_)),
      Color(Field(color_)),
      Style(Field(style_)),
      onChange_(std::move(onChange)) {}

template <typename T>
Property<T> TFont::Field(T& field) {
    return Property<T>([&field] { return field; },
                       [this, &field](const T& value) {
                           field = value;
                           if (onChange_) onChange_();
                       });
}

namespace {

// The faces that stand in for the classic desktop's fonts: close in width, so that texts fit
// the places laid out for them, and with every Latin character (the symbol font's glyphs
// included, since our texts are Unicode).
QStringList FamiliesFor(const std::string& name) {
    static const QStringList standIns = {"Liberation Sans", "Arimo", "Arial", "DejaVu Sans",
                                         "sans-serif"};
    if (name == "MS Sans Serif" || name == "Small Fonts" || name == "Symbol") return standIns;
    QStringList families = standIns;
    families.prepend(ToQString(name));
    return families;
}

QFont ToQFont(const TFont& font) {
    QFont result;
    result.setFamilies(FamiliesFor(font.Name));
    result.setPixelSize(std::max(1, std::abs(static_cast<int>(font.Height))));
    const TFontStyles style = font.Style;
    result.setBold(style.Contains(fsBold));
    result.setItalic(style.Contains(fsItalic));
    result.setUnderline(style.Contains(fsUnderline));
    result.setStrikeOut(style.Contains(fsStrikeOut));
    return result;
}

QColor ToQColor(TColor color) {
    const TColor rgb = ColorToRGB(color);
    return QColor(RedOf(rgb), GreenOf(rgb), BlueOf(rgb));
}

// Keeps a control the size of its parent's client area.
class AlignFollower : public QObject {
public:
    AlignFollower(QWidget* control, QWidget* parent) : QObject(control), control_(control) {
        parent->installEventFilter(this);
        control_->setGeometry(parent->rect());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            control_->setGeometry(static_cast<QWidget*>(watched)->rect());
        return false;
    }

private:
    QWidget* control_;
};

QWidget* WidgetOf(TWinControl* control) { return control ? control->Widget() : nullptr; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Controls

TControl::TControl(TComponent* Owner, TWinControl* Parent, QWidget* widget)
    : TComponent(Owner),
      Left([this] { return GetBounds().left; },
           [this](const int& v) { auto b = GetBounds(); b.left = v; SetBounds(b); }),
      Top([this] { return GetBounds().top; },
          [this](const int& v) { auto b = GetBounds(); b.top = v; SetBounds(b); }),
      Width([this] { return GetBounds().width; },
            [this](const int& v) { auto b = GetBounds(); b.width = v; SetBounds(b); }),
      Height([this] { return GetBounds().height; },
             [this](const int& v) { auto b = GetBounds(); b.height = v; SetBounds(b); }),
      Align([this] { return align_; }, [this](const TAlign& v) { SetAlign(v); }),
      ParentFont([this] { return parentFont_; }, [this](const bool& v) { SetParentFont(v); }),
      parent_(Parent),
      widget_(widget),
      font_([this] { ApplyFont(); }) {
    // The widget may go before this control does, with the window it lives in.
    QObject::connect(widget_, &QObject::destroyed, [this] { widget_ = nullptr; });
    if (Parent) Parent->controls_.push_back(this);
}

TControl::~TControl() {
    DestroyComponents();
    delete widget_;
}

QWidget* TControl::Widget() const { return widget_; }

void TControl::Repaint() {
    if (widget_) widget_->repaint();
}

TControl::Bounds TControl::GetBounds() const {
    const QRect r = widget_->geometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

void TControl::SetBounds(const Bounds& b) {
    widget_->setGeometry(b.left, b.top, std::max(0, b.width), std::max(0, b.height));
}

void TControl::SetAlign(TAlign align) {
    align_ = align;
    delete alignFollower_;
    alignFollower_ = nullptr;
    if (align == alClient && widget_->parentWidget())
        alignFollower_ = new AlignFollower(widget_, widget_->parentWidget());
}

void TControl::ApplyFont() {
    parentFont_ = false;
    widget_->setFont(ToQFont(font_));
    QPalette palette = widget_->palette();
    const QColor color = ToQColor(font_.Color);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, color);
    widget_->setPalette(palette);
}

void TControl::SetParentFont(bool parentFont) {
    if (parentFont == parentFont_) return;
    if (parentFont) {
        // An empty font and palette make the widget take its parent's again.
        widget_->setFont(QFont());
        widget_->setPalette(QPalette());
        parentFont_ = true;
    } else {
        ApplyFont();
    }
}

TWinControl::TWinControl(TComponent* Owner, TWinControl* Parent, QWidget* widget, bool tabStop)
    : TControl(Owner, Parent, widget),
      TabOrder([this] { return tabOrder_; }, [this](const int& v) { tabOrder_ = v; }),
      TabStop([this] { return tabStop_; }, [this](const bool& v) { SetTabStop(v); }),
      tabStop_(tabStop) {
    SetTabStop(tabStop);
}

void TWinControl::SetTabStop(bool tabStop) {
    tabStop_ = tabStop;
    QWidget* widget = Widget();
    if (widget->focusPolicy() == Qt::NoFocus) return;  // labels and panels never take focus
    widget->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
}

// ---------------------------------------------------------------------------------------------
// The controls themselves

namespace {

class PanelWidget : public QFrame {
public:
    explicit PanelWidget(QWidget* parent) : QFrame(parent) {
        setFrameStyle(QFrame::Panel | QFrame::Raised);
        setLineWidth(1);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, ToQColor(clBtnFace));
        setPalette(p);
    }
};

// Paints the bitmap straight from its memory: no copy, no scaling, no smoothing. While the
// bitmap covers the whole widget the widget is opaque, so that a repaint does not first paint
// what lies behind it (the window's and the panel's backgrounds) only to paint over it.
class ImageWidget : public QWidget {
public:
    // Keeps the picture, not its bitmap: the widget is made before the picture is.
    ImageWidget(QWidget* parent, const TPart<TPicture>& picture)
        : QWidget(parent), picture_(picture) {}

    // To be called whenever the bitmap may have changed size.
    void FitOpacity() {
        const TBitmap& bitmap = *picture_->Bitmap;
        setAttribute(Qt::WA_OpaquePaintEvent,
                     bitmap.Width >= width() && bitmap.Height >= height());
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        FitOpacity();
    }

    void paintEvent(QPaintEvent*) override {
        const TBitmap& bitmap = *picture_->Bitmap;
        const int width = bitmap.Width, height = bitmap.Height;
        if (width == 0 || height == 0) return;
        const QImage view(bitmap.Bits(), width, height, bitmap.BytesPerLine(),
                          QImage::Format_BGR888);
        QPainter painter(this);
        painter.drawImage(0, 0, view);
    }

private:
    const TPart<TPicture>& picture_;
};

// A label that tells its control when its font has changed, so that it can fit its text.
class StaticLabel : public QLabel {
public:
    StaticLabel(QWidget* parent, std::function<void()> fontChanged)
        : QLabel(parent), fontChanged_(std::move(fontChanged)) {
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setTextFormat(Qt::PlainText);
    }

protected:
    void changeEvent(QEvent* event) override {
        QLabel::changeEvent(event);
        if (event->type() == QEvent::FontChange && fontChanged_) fontChanged_();
    }

private:
    std::function<void()> fontChanged_;
};

}  // namespace

TPanel::TPanel(TComponent* Owner, TWinControl* Parent)
    : TWinControl(Owner, Parent, new PanelWidget(WidgetOf(Parent)), false) {}

TImage::TImage(TComponent* Owner, TWinControl* Parent)
    : TControl(Owner, Parent, new ImageWidget(WidgetOf(Parent), Picture)) {
    // Drawing on the canvas, or resizing the bitmap, schedules a repaint in the normal course
    // of events.
    Picture->Bitmap->OnChange = [this] {
        if (auto* widget = static_cast<ImageWidget*>(Widget())) {
            widget->FitOpacity();
            widget->update();
        }
    };
}

TButton::TButton(TComponent* Owner, TWinControl* Parent)
    : TWinControl(Owner, Parent, new QPushButton(WidgetOf(Parent)), true),
      Caption([this] { return FromQString(static_cast<QPushButton*>(Widget())->text()); },
              [this](const std::string& v) {
                  static_cast<QPushButton*>(Widget())->setText(ToQString(v));
              }) {
    QObject::connect(static_cast<QPushButton*>(Widget()), &QPushButton::clicked,
                     [this] { InvokeHandler(OnClick, this); });
}

TRadioButton::TRadioButton(TComponent* Owner, TWinControl* Parent)
    : TWinControl(Owner, Parent, new QRadioButton(WidgetOf(Parent)), false),
      Caption([this] { return FromQString(static_cast<QRadioButton*>(Widget())->text()); },
              [this](const std::string& v) {
                  static_cast<QRadioButton*>(Widget())->setText(ToQString(v));
              }),
      Checked([this] { return static_cast<QRadioButton*>(Widget())->isChecked(); },
              [this](const bool& v) { static_cast<QRadioButton*>(Widget())->setChecked(v); }) {
    QObject::connect(static_cast<QRadioButton*>(Widget()), &QRadioButton::toggled,
                     [this](bool checked) { SetTabStop(checked); });
}

TEdit::TEdit(TComponent* Owner, TWinControl* Parent)
    : TWinControl(Owner, Parent, new QLineEdit(WidgetOf(Parent)), true),
      Text([this] { return FromQString(static_cast<QLineEdit*>(Widget())->text()); },
           [this](const std::string& v) {
               static_cast<QLineEdit*>(Widget())->setText(ToQString(v));
           }) {}

TStaticText::TStaticText(TComponent* Owner, TWinControl* Parent)
    : TWinControl(Owner, Parent, new StaticLabel(WidgetOf(Parent), [this] { FitToText(); }), false),
      Caption([this] { return FromQString(static_cast<QLabel*>(Widget())->text()); },
              [this](const std::string& v) {
                  static_cast<QLabel*>(Widget())->setText(ToQString(v));
                  FitToText();
              }),
      AutoSize([this] { return autoSize_; },
               [this](const bool& v) {
                   autoSize_ = v;
                   FitToText();
               }) {
    Widget()->setFocusPolicy(Qt::NoFocus);
}

void TStaticText::FitToText() {
    if (!autoSize_ || Loading()) return;
    if (QWidget* widget = Widget()) widget->resize(widget->sizeHint());
}
