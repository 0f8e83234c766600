#include "platform/InterruptSignal.h"

#include <atomic>
#include <climits>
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
struct sigaction g_previousTermAction;
bool g_installed = false;
volatile std::sig_atomic_t g_holdSecond = 0;
volatile std::sig_atomic_t g_urgent = 0;

// Written by the program's thread, read by the handler: a slot's path is complete before it is marked used.
constexpr int kFileSlots = 128; // two per transfer at most: a restore keeps finished downloads until their turn
char g_filesInFlight[kFileSlots][PATH_MAX];
std::atomic<int> g_fileSlotUsed[kFileSlots];
static_assert(std::atomic<int>::is_always_lock_free);

[[noreturn]] void endProcess() {
    for (int i = 0; i < kFileSlots; ++i)
        if (g_fileSlotUsed[i].load(std::memory_order_acquire) == 1)
            ::unlink(g_filesInFlight[i]);
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, g_abortText, g_abortLength);
    ::_exit(g_exitStatus);
}

void onInterrupt(int) {
    if (g_interruptCount == 1 && g_holdSecond) {
        g_interruptCount = 2;
        g_urgent = 1;
        return;
    }
    if (g_interruptCount > 0)
        endProcess();
    g_interruptCount = g_interruptCount + 1;
    g_interruptPending = 1;
}

// A request to end (a shutdown, a service manager, kill) is taken as a second interrupt: work left half done on a
// server is undone first where that is held, and the process ends at once otherwise.
void onTerminate(int) {
    if (g_holdSecond && !g_urgent) {
        g_interruptCount = 2;
        g_urgent = 1;
        return;
    }
    endProcess();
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
    if (g_installed) {
        struct sigaction term {};
        term.sa_handler = onTerminate;
        sigemptyset(&term.sa_mask);
        term.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &term, &g_previousTermAction);
    }
    return g_installed;
}

void restoreInterruptHandler() {
    if (g_installed) {
        ::sigaction(SIGINT, &g_previousAction, nullptr);
        ::sigaction(SIGTERM, &g_previousTermAction, nullptr);
    }
    g_installed = false;
}

int registerFileInFlight(const char* nativePath) {
    const size_t length = std::strlen(nativePath);
    if (length >= PATH_MAX)
        return -1;
    for (int i = 0; i < kFileSlots; ++i) {
        int expected = 0;
        if (!g_fileSlotUsed[i].compare_exchange_strong(expected, 2, std::memory_order_acquire))
            continue; // 2: being filled, not yet for the handler
        std::memcpy(g_filesInFlight[i], nativePath, length + 1);
        g_fileSlotUsed[i].store(1, std::memory_order_release);
        return i;
    }
    return -1;
}

void unregisterFileInFlight(int slot) {
    if (slot >= 0 && slot < kFileSlots)
        g_fileSlotUsed[slot].store(0, std::memory_order_release);
}

bool takeInterrupt() {
    if (!g_interruptPending)
        return false;
    g_interruptPending = 0;
    return true;
}

void holdSecondInterrupt(bool hold) {
    g_holdSecond = hold ? 1 : 0;
}

bool urgentInterrupt() {
    return g_urgent != 0;
}

void exitAfterInterrupt() {
    endProcess();
}

} // namespace platform
