// The forms' keyboard rules, as the classic desktop has them: the Tab order, the focus a form
// opens with, buttons and Enter, radio groups and the arrow keys, a form hearing keys first,
// and bringing a form to the front.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include "forms/Forms.h"

namespace {

// Buttons created A, C, B, with labels between them that take no focus; TabOrder puts them
// A, B, C. Then a radio group, created Red, Blue, Green and ordered Red, Green, Blue, placed on
// the screen in yet another order; then a last button.
class TKeyboardForm : public TForm {
public:
    TButton *A = nullptr, *B = nullptr, *C = nullptr, *Last = nullptr;
    TRadioButton *Red = nullptr, *Green = nullptr, *Blue = nullptr;
    std::vector<std::string> clicked;

protected:
    void LoadDefinition() override {
        A = MakeButton("A", 0);
        MakeLabel(1);
        C = MakeButton("C", 4);
        MakeLabel(3);
        B = MakeButton("B", 2);
        Red = MakeRadio(5, 40);
        Blue = MakeRadio(7, 60);
        Green = MakeRadio(6, 80);
        Red->Checked = true;
        Last = MakeButton("Last", 8);
    }

private:
    TButton* MakeButton(const char* caption, int tabOrder) {
        auto* button = new TButton(this, this);
        button->Caption = caption;
        button->Name = caption;
        button->TabOrder = tabOrder;
        button->OnClick = [this, caption](TObject*) { clicked.push_back(caption); };
        return button;
    }
    void MakeLabel(int tabOrder) {
        auto* label = new TStaticText(this, this);
        label->Caption = "label";
        label->TabOrder = tabOrder;
    }
    TRadioButton* MakeRadio(int tabOrder, int top) {
        auto* radio = new TRadioButton(this, this);
        radio->TabOrder = tabOrder;
        radio->Top = top;
        return radio;
    }
};

class Keyboard : public testing::Test {
protected:
    void SetUp() override {
        Application->CreateForm(form_);
        form_->SetFocus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form_->Widget()));
    }
    void TearDown() override { Application->DestroyForms(); }

    static void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
    // The name of the control with the focus.
    std::string Focused() const {
        for (TControl* control : form_->Controls())
            if (control->Widget() == QApplication::focusWidget())
                return control->Name.empty() ? "a radio button" : control->Name;
        return "nothing";
    }

    TKeyboardForm* form_ = nullptr;
};

TEST_F(Keyboard, TabFollowsTabOrderAcrossControlsThatTakeNoFocusAndOpensAtTheFirst) {
    form_->Red->Name = "Red";
    form_->Green->Name = "Green";
    form_->Blue->Name = "Blue";
    EXPECT_EQ(Focused(), "A") << "the form opens with the first control of its tab order focused";
    // Into the radio group at its checked button, and out of it at once.
    const std::vector<std::string> forward = {"B", "C", "Red", "Last", "A"};
    for (const std::string& next : forward) {
        Press(Qt::Key_Tab);
        EXPECT_EQ(Focused(), next);
    }
    form_->Blue->Checked = true;
    const std::vector<std::string> backward = {"Last", "Blue", "C", "B", "A"};
    for (const std::string& next : backward) {
        Press(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(Focused(), next);
    }
}

TEST_F(Keyboard, AFocusedButtonAnswersEnterKeypadEnterAndSpace) {
    struct Case {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool presses;
    };
    const Case cases[] = {
        {"Enter", Qt::Key_Return, Qt::NoModifier, true},
        {"the keypad's Enter", Qt::Key_Enter, Qt::KeypadModifier, true},
        {"Space", Qt::Key_Space, Qt::NoModifier, true},
        {"Ctrl+Enter", Qt::Key_Return, Qt::ControlModifier, false},
        {"a letter", Qt::Key_X, Qt::NoModifier, false},
    };
    for (const Case& c : cases) {
        form_->clicked.clear();
        form_->B->Widget()->setFocus();
        Press(c.key, c.modifiers);
        EXPECT_EQ(form_->clicked, c.presses ? std::vector<std::string>{"B"} : std::vector<std::string>{})
            << c.what;
    }
}

TEST_F(Keyboard, ArrowKeysMoveThroughTheRadioGroupInTabOrderWrappingAndCheck) {
    struct Case {
        TRadioButton* TKeyboardForm::*from;
        Qt::Key key;
        const char* keyName;
        TRadioButton* TKeyboardForm::*to;
    };
    // Tab order Red, Green, Blue; on the screen Red, Blue, Green from the top.
    const Case cases[] = {
        {&TKeyboardForm::Red, Qt::Key_Down, "Down", &TKeyboardForm::Green},
        {&TKeyboardForm::Green, Qt::Key_Right, "Right", &TKeyboardForm::Blue},
        {&TKeyboardForm::Blue, Qt::Key_Down, "Down", &TKeyboardForm::Red},
        {&TKeyboardForm::Blue, Qt::Key_Right, "Right", &TKeyboardForm::Red},
        {&TKeyboardForm::Red, Qt::Key_Up, "Up", &TKeyboardForm::Blue},
        {&TKeyboardForm::Red, Qt::Key_Left, "Left", &TKeyboardForm::Blue},
        {&TKeyboardForm::Blue, Qt::Key_Up, "Up", &TKeyboardForm::Green},
        {&TKeyboardForm::Green, Qt::Key_Left, "Left", &TKeyboardForm::Red},
    };
    const char* names[] = {"Red", "Green", "Blue"};
    const auto name = [&](TRadioButton* TKeyboardForm::*button) {
        return names[button == &TKeyboardForm::Red ? 0 : button == &TKeyboardForm::Green ? 1 : 2];
    };
    for (const Case& c : cases) {
        TRadioButton* from = form_->*c.from;
        TRadioButton* to = form_->*c.to;
        from->Checked = true;
        from->Widget()->setFocus();
        Press(c.key);
        const std::string what = std::string(name(c.from)) + " then " + c.keyName;
        EXPECT_TRUE(to->Checked) << what << " should check " << name(c.to);
        EXPECT_FALSE(from->Checked) << what;
        EXPECT_EQ(QApplication::focusWidget(), to->Widget()) << what << " should focus " << name(c.to);
    }
}

TEST_F(Keyboard, KeyPreviewHearsEachKeyOnceBeforeTheFocusedControl) {
    std::vector<std::uint16_t> heard;
    bool take = false;
    form_->OnKeyDown = [&](TObject* sender, std::uint16_t& key) {
        EXPECT_EQ(sender, form_);
        heard.push_back(key);
        if (take) key = 0;
    };
    form_->B->Widget()->setFocus();

    // Without KeyPreview the form hears nothing.
    Press(Qt::Key_F6);
    EXPECT_TRUE(heard.empty());

    form_->KeyPreview = true;
    // F6, which the button does not take and passes on to the window: heard once all the same.
    Press(Qt::Key_F6);
    EXPECT_EQ(heard, std::vector<std::uint16_t>{VK_F6});
    // A key the handler takes does not reach the control.
    take = true;
    Press(Qt::Key_Return);
    EXPECT_EQ(heard, (std::vector<std::uint16_t>{VK_F6, VK_RETURN}));
    EXPECT_TRUE(form_->clicked.empty());
    // A key it leaves does.
    take = false;
    Press(Qt::Key_Space);
    EXPECT_EQ(form_->clicked, std::vector<std::string>{"B"});
}

TEST_F(Keyboard, SetFocusShowsAHiddenFormAgainAndGivesItTheKeyboardWhereItWas) {
    class TOther : public TForm {
    protected:
        void LoadDefinition() override { new TButton(this, this); }
    };
    TOther* other = nullptr;
    Application->CreateForm(other);
    form_->C->Widget()->setFocus();
    form_->Visible = false;

    other->SetFocus();
    EXPECT_TRUE(QTest::qWaitForWindowActive(other->Widget()));
    form_->SetFocus();
    EXPECT_TRUE(form_->Visible);
    EXPECT_TRUE(QTest::qWaitForWindowActive(form_->Widget()));
    EXPECT_EQ(Focused(), "C");
}

}  // namespace
