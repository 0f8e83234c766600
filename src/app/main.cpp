#include "app/CommandLine.h"
#include "app/GuiMain.h"

int main(int argc, char** argv) {
    // Any argument selects the headless command line; none starts the desktop program.
    if (argc > 1)
        return RunCommandLine(argc, argv);
    return RunGui(argc, argv);
}
