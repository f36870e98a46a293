#pragma once

// For tests that start the application object themselves, each case in a child process of its
// own: the program's arguments, kept by the main in UnstartedMain.cpp, which starts nothing.
int& SavedArgc();  // the toolkit keeps a reference to it
char** SavedArgv();
