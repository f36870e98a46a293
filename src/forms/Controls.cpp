#include "forms/Controls.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <limits>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QWheelEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include "forms/EditBox.h"
#include "forms/QtPlatform.h"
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
    : TComponent(Owner), parent_(Parent), widget_(widget), font_([this] { ApplyFont(); }) {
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

void TControl::SetLeft(int left) { SetBound(&Bounds::left, left); }
void TControl::SetTop(int top) { SetBound(&Bounds::top, top); }
void TControl::SetWidth(int width) { SetBound(&Bounds::width, width); }
void TControl::SetHeight(int height) { SetBound(&Bounds::height, height); }

void TControl::SetBound(int Bounds::*bound, int value) {
    Bounds b = GetBounds();
    b.*bound = value;
    SetBounds(b);
}

std::string TControl::GetAccessibleName() const { return FromQString(widget_->accessibleName()); }

void TControl::SetAccessibleName(const std::string& name) {
    widget_->setAccessibleName(ToQString(name));
}

std::string TControl::GetAccessibleDescription() const {
    return FromQString(widget_->accessibleDescription());
}

void TControl::SetAccessibleDescription(const std::string& description) {
    widget_->setAccessibleDescription(ToQString(description));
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
    : TControl(Owner, Parent, widget), tabStop_(tabStop) {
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
        QAccessible::installFactory(AccessiblePanel);
        setFrameStyle(QFrame::Panel | QFrame::Raised);
        setLineWidth(1);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, ToQColor(clBtnFace));
        setPalette(p);
    }

private:
    // A screen reader sees a panel as a panel, not as a frame (a window) inside the window.
    static QAccessibleInterface* AccessiblePanel(const QString&, QObject* object) {
        auto* panel = dynamic_cast<PanelWidget*>(object);
        return panel ? new QAccessibleWidget(panel, QAccessible::Pane) : nullptr;
    }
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

// A key pressed alone, or on the keypad.
bool Unmodified(const QKeyEvent* event) {
    return (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// The toolkit's buttons take Enter only in dialogs; ours take it everywhere, as Space. A key
// held down presses once, as Space does.
class ButtonWidget : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && Unmodified(event)) {
            if (!event->isAutoRepeat()) click();
            event->accept();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

// The toolkit moves between radio buttons by their place on the screen and stops at the ends;
// ours go through the group in tab order and wrap around.
class RadioWidget : public QRadioButton {
public:
    RadioWidget(QWidget* parent, std::function<void(int)> move)
        : QRadioButton(parent), move_(std::move(move)) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        int step = 0;
        switch (event->key()) {
            case Qt::Key_Up:
            case Qt::Key_Left: step = -1; break;
            case Qt::Key_Down:
            case Qt::Key_Right: step = 1; break;
            default: break;
        }
        if (step == 0 || !Unmodified(event)) return QRadioButton::keyPressEvent(event);
        event->accept();
        move_(step);
    }

private:
    std::function<void(int)> move_;
};

}  // namespace

TPanel::TPanel(TComponent* Owner, TWinControl* Parent)
    : TWinControl(Owner, Parent, new PanelWidget(WidgetOf(Parent)), false) {}

TButton::TButton(TComponent* Owner, TWinControl* Parent)
    : TWinControl(Owner, Parent, new ButtonWidget(WidgetOf(Parent)), true) {
    QObject::connect(Button(), &QPushButton::clicked, [this] { InvokeHandler(OnClick, this); });
}

QPushButton* TButton::Button() const { return static_cast<QPushButton*>(Widget()); }
std::string TButton::GetCaption() const { return FromQString(Button()->text()); }
void TButton::SetCaption(const std::string& caption) { Button()->setText(ToQString(caption)); }

void TButton::Click() { Button()->click(); }

TRadioButton::TRadioButton(TComponent* Owner, TWinControl* Parent)
    : TWinControl(Owner, Parent,
                  new RadioWidget(WidgetOf(Parent), [this](int step) { MoveInGroup(step); }), false) {
    QObject::connect(Radio(), &QRadioButton::toggled, [this](bool checked) { SetTabStop(checked); });
}

QRadioButton* TRadioButton::Radio() const { return static_cast<QRadioButton*>(Widget()); }
std::string TRadioButton::GetCaption() const { return FromQString(Radio()->text()); }
void TRadioButton::SetCaption(const std::string& caption) { Radio()->setText(ToQString(caption)); }
bool TRadioButton::GetChecked() const { return Radio()->isChecked(); }
void TRadioButton::SetChecked(bool checked) { Radio()->setChecked(checked); }

void TRadioButton::MoveInGroup(int step) {
    if (!Parent()) return;
    std::vector<TRadioButton*> group;
    for (TControl* control : Parent()->Controls()) {
        auto* button = dynamic_cast<TRadioButton*>(control);
        if (!button) continue;
        // The keys pass over buttons the user cannot reach otherwise either.
        const QWidget* widget = button->Widget();
        if (button == this || (widget->isEnabled() && !widget->isHidden())) group.push_back(button);
    }
    std::stable_sort(group.begin(), group.end(), [](TRadioButton* a, TRadioButton* b) {
        return static_cast<int>(a->TabOrder) < static_cast<int>(b->TabOrder);
    });
    const auto count = static_cast<std::ptrdiff_t>(group.size());
    const std::ptrdiff_t here = std::find(group.begin(), group.end(), this) - group.begin();
    TRadioButton* next = group[static_cast<std::size_t>(((here + step) % count + count) % count)];
    next->Checked = true;
    next->Widget()->setFocus(Qt::TabFocusReason);
}

QColor ToQColor(TColor color) {
    const TColor rgb = ColorToRGB(color);
    return QColor(RedOf(rgb), GreenOf(rgb), BlueOf(rgb));
}

bool HandOnWholeNotches(QWheelEvent* event, int& rest,
                        const std::function<void(TObject*, int)>& handler, TObject* sender) {
    event->accept();
    rest += event->angleDelta().y();
    const int notches = rest / WHEEL_DELTA;
    rest -= notches * WHEEL_DELTA;
    if (notches == 0) return false;
    InvokeHandler([&](TObject* s) { handler(s, notches * WHEEL_DELTA); }, sender);
    return true;
}

bool ShiftDown() { return QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier); }

std::uint16_t KeyCode(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Return:
        case Qt::Key_Enter: return VK_RETURN;
        case Qt::Key_PageUp: return VK_PRIOR;
        case Qt::Key_PageDown: return VK_NEXT;
        case Qt::Key_Up: return VK_UP;
        case Qt::Key_Down: return VK_DOWN;
        case Qt::Key_Left: return VK_LEFT;
        case Qt::Key_Right: return VK_RIGHT;
        case Qt::Key_F6: return VK_F6;
        default: return 0;
    }
}

namespace {

// Hands the keys pressed in an edit box to its OnKeyDown first.
class KeyDownFilter : public QObject {
public:
    KeyDownFilter(QWidget* widget, TEdit& edit) : QObject(widget), edit_(edit) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !edit_.OnKeyDown) return false;
        std::uint16_t key = KeyCode(static_cast<QKeyEvent*>(event)->key());
        if (key == 0) return false;
        InvokeHandler([&](TObject* sender) { edit_.OnKeyDown(sender, key); }, &edit_);
        return key == 0;
    }

private:
    TEdit& edit_;
};

}  // namespace

TEdit::TEdit(TComponent* Owner, TWinControl* Parent)
    : TWinControl(Owner, Parent, new EditBox(WidgetOf(Parent)), true) {
    // The box holds text of any length, as the program reads any text; the toolkit's default
    // would cut it at 32,767 characters.
    Edit()->setMaxLength(std::numeric_limits<int>::max());
    new KeyDownFilter(Widget(), *this);
}

EditBox* TEdit::Edit() const { return static_cast<EditBox*>(Widget()); }
// The whole text: the box's line edit holds only a window of a long one.
std::string TEdit::GetText() const { return FromQString(Edit()->WholeText()); }
void TEdit::SetText(const std::string& text) { Edit()->SetWholeText(ToQString(text)); }

TStaticText::TStaticText(TComponent* Owner, TWinControl* Parent)
    : TWinControl(Owner, Parent, new StaticLabel(WidgetOf(Parent), [this] { FitToText(); }), false) {
    Widget()->setFocusPolicy(Qt::NoFocus);
}

QLabel* TStaticText::Label() const { return static_cast<QLabel*>(Widget()); }
std::string TStaticText::GetCaption() const { return FromQString(Label()->text()); }

void TStaticText::SetCaption(const std::string& caption) {
    Label()->setText(ToQString(caption));
    FitToText();
}

void TStaticText::FitToText() {
    if (Loading()) return;
    if (QLabel* label = Label()) label->resize(label->sizeHint());
}
