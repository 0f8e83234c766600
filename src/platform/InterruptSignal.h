#pragma once

// The user's interrupt (Ctrl-C) as a request to stop, for the command line.
namespace platform {

// From now on an interrupt is kept until takeInterrupt(); a second one ends the process at once with
// exitStatus after writing abortText (which must live as long as the handler) to standard error.
// False when the handler could not be installed.
bool installInterruptHandler(const char* abortText, int exitStatus);
// The handling that was there before.
void restoreInterruptHandler();
// True once for an interrupt that came since the last call.
bool takeInterrupt();

// A file being written that the immediate end by a second interrupt removes first, so an abort leaves no
// half-written temporary behind. nativePath is the file system's form; returns a slot, or -1 when all are
// taken (the file is then left to the next run's clean-up).
int registerFileInFlight(const char* nativePath);
void unregisterFileInFlight(int slot);

} // namespace platform
