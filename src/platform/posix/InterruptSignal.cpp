#include "platform/InterruptSignal.h"

#include <csignal>
#include <cstring>

#include <unistd.h>

namespace platform {

namespace {

// Set by the handler, taken at the next poll point as a click on the cancel button would be.
volatile std::sig_atomic_t g_interruptPending = 0;
volatile std::sig_atomic_t g_interruptCount = 0;
const char* g_abortText = "";
size_t g_abortLength = 0;
int g_exitStatus = 0;
struct sigaction g_previousAction;
bool g_installed = false;

void onInterrupt(int) {
    if (g_interruptCount > 0) {
        [[maybe_unused]] const auto written = ::write(STDERR_FILENO, g_abortText, g_abortLength);
        ::_exit(g_exitStatus);
    }
    g_interruptCount = g_interruptCount + 1;
    g_interruptPending = 1;
}

} // namespace

bool installInterruptHandler(const char* abortText, int exitStatus) {
    g_abortText = abortText;
    g_abortLength = std::strlen(abortText);
    g_exitStatus = exitStatus;
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    g_installed = ::sigaction(SIGINT, &action, &g_previousAction) == 0;
    return g_installed;
}

void restoreInterruptHandler() {
    if (g_installed)
        ::sigaction(SIGINT, &g_previousAction, nullptr);
    g_installed = false;
}

bool takeInterrupt() {
    if (!g_interruptPending)
        return false;
    g_interruptPending = 0;
    return true;
}

} // namespace platform
