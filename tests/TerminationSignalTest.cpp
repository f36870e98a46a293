// Requests to end at every stage of start-up. The application object is started
// in each test's child process (UnstartedMain).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <QTimer>

#include "forms/Forms.h"
#include "forms/Lifetime.h"
#include "UnstartedMain.h"

namespace {

class TEmptyForm : public TForm {
protected:
    void LoadDefinition() override { Visible = true; }
};

// A request before the event loop watches ends the process at once with 0; ignored signals stay
// ignored. Exit code 3: the signal did not end the process.
[[noreturn]] void CatchThenRaise(int signal, bool ignoredBefore) {
    if (ignoredBefore) std::signal(signal, SIG_IGN);
    CatchTerminationSignals();
    std::raise(signal);
    std::_Exit(3);
}

// Once the toolkit has started, a request waits for the event loop and ends it normally: the
// process ends with 0 only if the event loop ended because of the signal.
[[noreturn]] void StartThenRaise(int signal) {
    Application->Initialize(SavedArgc(), SavedArgv());
    std::raise(signal);
    QTimer::singleShot(20000, [] { std::_Exit(3); });  // the request was lost
    TEmptyForm* form = nullptr;
    Application->CreateForm(form);
    Application->Run();
    std::exit(0);
}

TEST(TerminationSignalDeathTest, EndTheProgramWithExitCode0UnlessIgnoredFromTheStart) {
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        EXPECT_EXIT(CatchThenRaise(signal, false), testing::ExitedWithCode(0), "")
            << "signal " << signal << " before the toolkit starts";
        EXPECT_EXIT(CatchThenRaise(signal, true), testing::ExitedWithCode(3), "")
            << "signal " << signal << " ignored by the program's starter";
        EXPECT_EXIT(StartThenRaise(signal), testing::ExitedWithCode(0), "")
            << "signal " << signal << " once the toolkit has started";
    }
}

}  // namespace
