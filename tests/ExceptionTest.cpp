/*
 * Checks that an exception leaving an event handler ends up in an error box and that the program
 * carries on. A form with throwing handlers is created and its buttons are clicked through Qt;
 * since the error box is modal and blocks the caller, a polling timer has to be started beforehand
 * to read the box, record it in a ShownBox and press OK. The fixture does this for the failure
 * during creation, and the tests do it again for each click.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "forms/Forms.h"

namespace {

// What the error box showed, read and closed by a timer while the box runs its own loop.
struct ShownBox {
    int count = 0;
    QString title, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// Returns at once, so it must be called before the action that fails. The timer keeps a reference
// to `shown`, which therefore has to outlive the box.
void CloseNextErrorBox(ShownBox& shown) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, &shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // No box yet: the timer stays active and looks again at the next tick.
        if (!box) return;
        ++shown.count;
        shown.title = box->windowTitle();
        shown.text = box->text();
        shown.icon = box->icon();
        shown.buttons = box->standardButtons();
        // The click ends the box's loop, so everything is read from the box before it.
        box->button(QMessageBox::Ok)->click();
        // Deferred because this code runs inside the timer's own signal; deleting it here directly
        // would destroy the running lambda.
        poll->deleteLater();
    });
    poll->start(10);
}

// A form whose handlers fail, defined by hand as a definition file would define it.
class TFailingForm : public TForm {
public:
    TButton* Failing = nullptr;
    TButton* Working = nullptr;
    int worked = 0;

    void FormCreate(TObject*) { throw std::runtime_error("Creation failed"); }
    void FailingClick(TObject*) { throw std::out_of_range("Scan line 300 is out of range"); }
    // An int carries no message, so this reaches the branch for exceptions not derived from
    // std::exception.
    void UnknownFailure(TObject*) { throw 42; }
    void WorkingClick(TObject*) { ++worked; }

protected:
    void LoadDefinition() override {
        Caption = "Failing";
        Visible = true;
        // Set while the definition loads, so the handler is in place when creation calls it.
        OnCreate = Handler(this, &TFailingForm::FormCreate);
        Failing = new TButton(this, this);
        Failing->OnClick = Handler(this, &TFailingForm::FailingClick);
        Working = new TButton(this, this);
        Working->OnClick = Handler(this, &TFailingForm::WorkingClick);
    }
};

TFailingForm* FailingForm = nullptr;

// Clicks the underlying Qt button, so the exception travels through Qt's signal delivery as with a
// real click.
void Click(TButton* button) { static_cast<QAbstractButton*>(button->Widget())->click(); }

class HandlerExceptions : public testing::Test {
protected:
    void SetUp() override {
        // Must come first: FormCreate throws inside CreateForm, which would otherwise wait for
        // someone to close the box.
        CloseNextErrorBox(onCreation);
        Application->CreateForm(FailingForm);
    }
    void TearDown() override { Application->DestroyForms(); }

    ShownBox onCreation;
};

TEST_F(HandlerExceptions, AFailedCreationHandlerIsReportedAndTheFormStillCreated) {
    EXPECT_EQ(onCreation.count, 1);
    EXPECT_EQ(onCreation.text, "Creation failed");
    ASSERT_NE(FailingForm, nullptr);
    EXPECT_EQ(Application->MainForm(), FailingForm);
    EXPECT_TRUE(FailingForm->Visible()) << "the definition's settings still take effect";
}

TEST_F(HandlerExceptions, AnEscapedExceptionIsShownInAnErrorBoxAndTheProgramGoesOn) {
    struct Case {
        void (TFailingForm::*handler)(TObject*);
        const char* message;
    };
    for (const Case& c : {Case{&TFailingForm::FailingClick, "Scan line 300 is out of range"},
                          Case{&TFailingForm::UnknownFailure, "An unknown exception escaped a handler."}}) {
        // Rebinds the same button for each case; the first is a standard exception whose text is
        // shown, the second a thrown int that gets the fixed message.
        FailingForm->Failing->OnClick = Handler(FailingForm, c.handler);
        ShownBox shown;
        CloseNextErrorBox(shown);
        Click(FailingForm->Failing);

        EXPECT_EQ(shown.count, 1);
        EXPECT_EQ(shown.text, c.message);
        EXPECT_EQ(shown.icon, QMessageBox::Critical);
        EXPECT_EQ(shown.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        EXPECT_EQ(shown.title, "exception_test") << "the application's title: the executable's name";
    }

    // Events are still handled afterwards.
    Click(FailingForm->Working);
    bool timerFired = false;
    // A zero timeout fires only when the event loop runs, so it shows that events are still
    // dispatched after the two failures.
    QTimer::singleShot(0, [&] { timerFired = true; });
    QApplication::processEvents();
    EXPECT_EQ(FailingForm->worked, 1);
    EXPECT_TRUE(timerFired);
}

}  // namespace
