// Runs the tests with the application object not started: each case starts it where it needs
// to, with the arguments kept here.
#include "UnstartedMain.h"

#include <gtest/gtest.h>

namespace {
int savedArgc;
char** savedArgv;
}  // namespace

int& SavedArgc() { return savedArgc; }
char** SavedArgv() { return savedArgv; }

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    savedArgc = argc;
    savedArgv = argv;
    return RUN_ALL_TESTS();
}
