#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "forms/Graphics.h"
#include "forms/Property.h"

class QWidget;
class QObject;
class TWinControl;

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

// An event handler: a method of a form, called with the control the event came from.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// Wires a method of a form as a handler, the way form definitions name them.
template <class Form>
TNotifyEvent Handler(Form* form, void (Form::*method)(TObject*)) {
    return [form, method](TObject* sender) { (form->*method)(sender); };
}

// Runs a handler, if there is one; an exception escaping it is shown to the user instead of
// unwinding through the toolkit.
void InvokeHandler(const TNotifyEvent& handler, TObject* sender);

// Something with an owner that destroys it, newest first, when it goes itself.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* Owner);
    ~TComponent() override;

    std::string Name;

    // True while the form the component belongs to applies its definition. Work that depends
    // on several properties at once (a label fitting itself to its text and font) waits until
    // the end: a definition sets them one at a time, and each step would otherwise do that work
    // for values that are never shown.
    bool Loading() const { return owner_ ? owner_->Loading() : loading_; }

protected:
    void DestroyComponents();

    // Mark the start and the end of applying a definition; the end calls Loaded on each
    // component owned, oldest first.
    void BeginLoading() { loading_ = true; }
    void EndLoading();
    virtual void Loaded() {}

private:
    TComponent* const owner_;
    bool loading_ = false;
    std::vector<TComponent*> components_;
};

enum TAlign { alNone, alClient };

enum TFontCharset { DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2, EASTEUROPE_CHARSET = 238 };

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };

class TFontStyles {
public:
    TFontStyles() = default;
    TFontStyles(std::initializer_list<TFontStyle> styles) {
        for (TFontStyle style : styles) bits_ |= 1u << style;
    }
    bool Contains(TFontStyle style) const { return bits_ & (1u << style); }
    bool operator==(const TFontStyles& other) const { return bits_ == other.bits_; }

private:
    unsigned bits_ = 0;
};

class TFont {
public:
    explicit TFont(std::function<void()> onChange);
    TFont(const TFont&) = delete;
    TFont& operator=(const TFont&) = delete;

    Property<std::string> Name;
    // Negative: the height of the characters in pixels; positive: the height of a line.
    Property<int> Height;
    // Text is Unicode throughout, so the character set selects nothing; it is kept so that a
    // definition written for a code-page desktop reads back what it set.
    Property<TFontCharset> Charset;
    Property<TColor> Color;
    Property<TFontStyles> Style;

private:
    template <typename T>
    Property<T> Field(T& field);

    std::string name_ = "MS Sans Serif";
    int height_ = -11;
    TFontCharset charset_ = DEFAULT_CHARSET;
    TColor color_ = clWindowText;
    TFontStyles style_;
    std::function<void()> onChange_;
};

class TControl : public TComponent {
public:
    ~TControl() override;

    Property<int> Left;
    Property<int> Top;
    Property<int> Width;
    Property<int> Height;
    // alClient makes the control fill its parent's client area and follow its size.
    Property<TAlign> Align;
    TFont* const Font = &font_;
    // True: the control shows its parent's font; setting Font turns this off.
    Property<bool> ParentFont;

    // Redraws the control now, before returning, without waiting for the event loop.
    void Repaint();

    // The toolkit widget behind the control: for the forms layer and for tests.
    QWidget* Widget() const;
    TWinControl* Parent() const { return parent_; }

protected:
    TControl(TComponent* Owner, TWinControl* Parent, QWidget* widget);

    // For windows the bounds are the outer frame; for child controls, the widget itself.
    struct Bounds {
        int left, top, width, height;
    };
    virtual Bounds GetBounds() const;
    virtual void SetBounds(const Bounds& bounds);

private:
    void SetAlign(TAlign align);
    void ApplyFont();
    void SetParentFont(bool parentFont);

    TWinControl* parent_;
    QWidget* widget_;
    QObject* alignFollower_ = nullptr;
    TAlign align_ = alNone;
    bool parentFont_ = true;
    TFont font_;
};

// A control that can take the keyboard focus and holds other controls.
class TWinControl : public TControl {
public:
    // Position in the Tab key's order among the controls of the same parent.
    Property<int> TabOrder;
    Property<bool> TabStop;

    const std::vector<TControl*>& Controls() const { return controls_; }

protected:
    TWinControl(TComponent* Owner, TWinControl* Parent, QWidget* widget, bool tabStop);
    void SetTabStop(bool tabStop);

private:
    friend class TControl;
    int tabOrder_ = 0;
    bool tabStop_;
    std::vector<TControl*> controls_;
};

class TPanel : public TWinControl {
public:
    TPanel(TComponent* Owner, TWinControl* Parent);
};

// Shows a bitmap unscaled, its top-left pixel at the control's top-left corner.
class TImage : public TControl {
public:
    TImage(TComponent* Owner, TWinControl* Parent);

    TPart<TPicture> Picture;
    TCanvas* const Canvas = Picture->Bitmap->Canvas;
};

class TButton : public TWinControl {
public:
    TButton(TComponent* Owner, TWinControl* Parent);

    Property<std::string> Caption;
    TNotifyEvent OnClick;
};

// Radio buttons with the same parent form one group: checking one unchecks the others.
class TRadioButton : public TWinControl {
public:
    TRadioButton(TComponent* Owner, TWinControl* Parent);

    Property<std::string> Caption;
    // The checked button of a group is its Tab stop.
    Property<bool> Checked;
};

class TEdit : public TWinControl {
public:
    TEdit(TComponent* Owner, TWinControl* Parent);

    Property<std::string> Text;
};

class TStaticText : public TWinControl {
public:
    TStaticText(TComponent* Owner, TWinControl* Parent);

    Property<std::string> Caption;
    // True: the control takes the size of its text whenever the text or the font changes.
    Property<bool> AutoSize;

protected:
    void Loaded() override { FitToText(); }

private:
    void FitToText();
    bool autoSize_ = true;
};
