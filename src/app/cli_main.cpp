#include "app/CommandLine.h"

// The command line alone: no window libraries are loaded, so scheduled runs start quickly and need no display.
int main(int argc, char** argv) {
    return RunCommandLine(argc, argv);
}
