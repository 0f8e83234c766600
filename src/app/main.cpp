#include "app/CommandLine.h"
#include "app/GuiHostFactory.h"
#include "app/GuiMain.h"

int main(int argc, char** argv) {
    // Any argument selects the headless command line; none starts the desktop program. The progress-dialog
    // factory serves only the hidden --with-progress-dialog option.
    if (argc > 1)
        return RunCommandLine(argc, argv, &CreateProgressDialogHost);
    return RunGui(argc, argv);
}
