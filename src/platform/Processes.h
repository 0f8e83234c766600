#pragma once

#include <QtGlobal>

namespace platform {

// Whether a process with this id still runs (one that exists but belongs to another user counts).
bool processRunning(qint64 pid);

} // namespace platform
