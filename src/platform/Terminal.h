#pragma once

#include <memory>

namespace platform {

enum class StandardStream { Input, Output, Error };

bool isTerminal(StandardStream stream);
// The width of the terminal on stream in columns; 0 when unknown.
int terminalColumns(StandardStream stream);

// Keeps the terminal on standard input from echoing what is typed (a secret), for the lifetime of this
// object. Does nothing when inactive or when standard input is no terminal.
class TerminalEchoOff {
public:
    explicit TerminalEchoOff(bool active);
    ~TerminalEchoOff();
    TerminalEchoOff(const TerminalEchoOff&) = delete;
    TerminalEchoOff& operator=(const TerminalEchoOff&) = delete;

    bool isActive() const { return m_saved != nullptr; }

private:
    struct Saved; // the settings to restore
    std::unique_ptr<Saved> m_saved;
};

} // namespace platform
