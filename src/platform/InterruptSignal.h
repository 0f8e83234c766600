#pragma once

// The user's interrupt (Ctrl-C) as a request to stop, for the command line.
namespace platform {

// From now on an interrupt is kept until takeInterrupt(); a second one ends the process at once with
// exitStatus after writing abortText (which must live as long as the handler) to standard error. A request to
// end (SIGTERM) counts as that second interrupt.
// False when the handler could not be installed.
bool installInterruptHandler(const char* abortText, int exitStatus);
// The handling that was there before.
void restoreInterruptHandler();
// True once for an interrupt that came since the last call.
bool takeInterrupt();

// While held, a second interrupt does not end the process but is kept for urgentInterrupt(), so that work that
// must not be left half done on a server can be undone first; a third one ends the process at once.
void holdSecondInterrupt(bool hold);
// True when a second interrupt came while held.
bool urgentInterrupt();
// Ends the process as a second interrupt would have (the abort text, then the exit status).
[[noreturn]] void exitAfterInterrupt();

// A file being written that the immediate end by a second interrupt removes first, so an abort leaves no
// half-written temporary behind. nativePath is the file system's form; returns a slot, or -1 when all are
// taken (the file is then left to the next run's clean-up).
int registerFileInFlight(const char* nativePath);
void unregisterFileInFlight(int slot);

} // namespace platform
