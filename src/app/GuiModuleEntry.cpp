// The entry points of the windows module (hozamo-gui.so), looked up by name by the executable.
#include "app/GuiHostFactory.h"
#include "app/GuiMain.h"
#include "engine/ProgressHost.h"

extern "C" {

__attribute__((visibility("default"))) int HozamoRunGui(int* argc, char** argv) {
    return RunGui(*argc, argv);
}

__attribute__((visibility("default"))) ProgressHost* HozamoCreateProgressDialogHost(int* argc, char** argv) {
    return CreateProgressDialogHost(*argc, argv).release();
}
}
