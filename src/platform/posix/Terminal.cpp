/*
 * Answers whether a standard stream is a terminal and how many columns its window has, and turns
 * off input echo for the lifetime of a TerminalEchoOff. handleOf maps each stream to its
 * descriptor, and the destructor puts back the settings saved by the constructor.
 */
#include "platform/Terminal.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

int handleOf(StandardStream stream) {
    switch (stream) {
    case StandardStream::Input:
        return STDIN_FILENO;
    case StandardStream::Output:
        return STDOUT_FILENO;
    case StandardStream::Error:
        // Error, and any value outside the listed ones, falls through to standard error.
        break;
    }
    return STDERR_FILENO;
}

} // namespace

bool isTerminal(StandardStream stream) {
    return ::isatty(handleOf(stream)) == 1;
}

int terminalColumns(StandardStream stream) {
    winsize size{};
    // Gives 0 when the size can't be read, for example when the stream is redirected to a file.
    if (::ioctl(handleOf(stream), TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}

struct TerminalEchoOff::Saved {
    termios settings;
};

TerminalEchoOff::TerminalEchoOff(bool active) {
    Saved saved;
    if (active && ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved.settings) == 0) {
        termios quiet = saved.settings;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // m_saved is set only when the change took effect, so the destructor restores only
        // settings it actually altered.
        if (::tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0)
            m_saved = std::make_unique<Saved>(saved);
    }
}

TerminalEchoOff::~TerminalEchoOff() {
    if (m_saved)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &m_saved->settings);
}

} // namespace platform
