// A request to end that comes before the toolkit has started waits for the event loop and ends
// it normally. Its own main: the application object is started in each test's child process.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <QTimer>

#include "forms/Forms.h"

namespace {

int savedArgc;
char** savedArgv;

class TEmptyForm : public TForm {
protected:
    void LoadDefinition() override { Visible = true; }
};

// Raises the signal first, then starts as a program does; ends with 0 only if the event loop
// ended because of the signal.
[[noreturn]] void RaiseThenRun(int signal) {
    std::raise(signal);
    Application->Initialize(savedArgc, savedArgv);
    QTimer::singleShot(20000, [] { std::_Exit(3); });  // the request was lost
    TEmptyForm* form = nullptr;
    Application->CreateForm(form);
    Application->Run();
    std::exit(0);
}

TEST(TerminationSignalDeathTest, BeforeTheToolkitStartsEndsTheEventLoopWithExitCode0) {
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        EXPECT_EXIT(RaiseThenRun(signal), testing::ExitedWithCode(0), "") << "signal " << signal;
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    savedArgc = argc;
    savedArgv = argv;
    return RUN_ALL_TESTS();
}
