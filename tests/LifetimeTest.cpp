// The ways out of the event loop: each ends it with an exit code that Run returns, with the
// forms still there until Run destroys them, and the form references cleared then. Started by
// UnstartedMain: each case starts the application object in a child process of its own.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <QTimer>
#include <QWidget>

#include "forms/Forms.h"
#include "forms/Lifetime.h"
#include "UnstartedMain.h"

namespace {

class TWayOutForm : public TForm {
public:
    TButton* Button = nullptr;

protected:
    void LoadDefinition() override {
        Button = new TButton(this, this);
        Visible = true;
    }
};

enum class Way { HaltInAClick, CloseTheMainForm, HaltThenClose, TerminationSignal };

struct WayOut {
    const char* name;
    Way way;
    int haltCode;  // passed to Halt, where the way calls it
    int exitCode;  // that Run returns
    bool endsAtOnce;  // no handler waiting runs after it
};

// Runs the program until the way out, then ends the process with what Run returned once the
// checks hold. A failed check ends it with a code of its own (90s), and prints why.
[[noreturn]] void RunUntil(const WayOut& c) {
    Application->Initialize(SavedArgc(), SavedArgv());
    TWayOutForm* form = nullptr;
    Application->CreateForm(form);
    bool formGoneInHandler = false, handlerRanAfterTheEnd = false;
    form->Button->OnClick = [&](TObject*) {
        Halt(c.haltCode);
        // The button and its form are still there, as is everything else on the call stack.
        formGoneInHandler = form == nullptr || form->Button->Widget() == nullptr;
    };
    const auto wayOut = [&](TObject*) {
        switch (c.way) {
            case Way::HaltInAClick: form->Button->Click(); break;
            case Way::CloseTheMainForm: form->Widget()->close(); break;
            case Way::HaltThenClose:
                form->Button->Click();
                form->Widget()->close();
                break;
            case Way::TerminationSignal: std::raise(SIGTERM); break;
        }
    };
    // Both wait together once the event loop runs: the second is handled right after the first
    // unless the first has ended the program.
    QTimer::singleShot(0, [&] {
        Application->QueueHandler(wayOut, nullptr);
        Application->QueueHandler([&](TObject*) { handlerRanAfterTheEnd = true; }, nullptr);
    });
    QTimer::singleShot(30000, [] {
        std::fputs("the event loop did not end\n", stderr);
        std::_Exit(90);
    });
    const int exitCode = Application->Run();
    if (form != nullptr) {
        std::fputs("the form reference was not cleared\n", stderr);
        std::_Exit(91);
    }
    if (formGoneInHandler) {
        std::fputs("the form was destroyed inside its own handler\n", stderr);
        std::_Exit(92);
    }
    if (c.endsAtOnce && handlerRanAfterTheEnd) {
        std::fputs("a handler ran after the end\n", stderr);
        std::_Exit(93);
    }
    std::fprintf(stderr, "Run returned %d\n", exitCode);
    std::exit(exitCode);  // with the leak check under the sanitizers
}

TEST(WaysOutDeathTest, EndTheEventLoopAndRunReturnsTheExitCode) {
    const WayOut cases[] = {
        {"Halt(0) in a click", Way::HaltInAClick, 0, 0, true},
        {"Halt(3) in a click", Way::HaltInAClick, 3, 3, true},
        {"closing the main form", Way::CloseTheMainForm, 0, 0, true},
        {"Halt(4), then closing the main form", Way::HaltThenClose, 4, 4, true},
        {"a termination signal", Way::TerminationSignal, 0, 0, false},
    };
    for (const WayOut& c : cases)
        EXPECT_EXIT(RunUntil(c), testing::ExitedWithCode(c.exitCode),
                    "Run returned " + std::to_string(c.exitCode))
            << c.name;
}

}  // namespace
