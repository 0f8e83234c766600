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

} // namespace platform
