#include "app/CommandLine.h"
#include "app/GuiModuleLoader.h"

int main(int argc, char** argv) {
    // Any argument selects the headless command line; none starts the desktop program. The progress-dialog
    // factory serves only the hidden --with-progress-dialog option.
    if (argc > 1)
        return RunCommandLine(argc, argv, &CreateProgressDialogHostFromModule);
    return RunGuiFromModule(argc, argv);
}
