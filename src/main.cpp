#include "Control_Panel.h"

int main(int argc, char* argv[]) {
    Application->Initialize(argc, argv);
    // The control panel creates the drawing window while it is being created; that window's
    // creation completes first, so it becomes the main window.
    Application->CreateForm(ControlPanel);
    Application->Run();
    return 0;
}
