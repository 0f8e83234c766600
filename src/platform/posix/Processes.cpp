/*
 * Checks that a process exists by sending it signal 0; EPERM still means it exists.
 */
#include "platform/Processes.h"

#include <cerrno>
#include <csignal>

namespace platform {

bool processRunning(qint64 pid) {
    if (pid <= 0)
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

} // namespace platform
