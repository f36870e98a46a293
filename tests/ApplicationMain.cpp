// Runs the tests with the application object started, as the program starts it.
#include <gtest/gtest.h>

#include "forms/Forms.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    Application->Initialize(argc, argv);
    return RUN_ALL_TESTS();
}
