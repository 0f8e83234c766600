#include "app/CommandLine.h"
#include "app/GuiMain.h"

int main(int argc, char** argv) {
    // Any argument is a command for the command line, which needs no display (scheduled runs); none opens the
    // main window.
    if (argc > 1)
        return RunCommandLine(argc, argv);
    return RunGui(argc, argv);
}
