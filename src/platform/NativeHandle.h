#pragma once

#include <QtGlobal>

// The one place where the system's variant is chosen: everything else in this folder declares its API in
// system-neutral types, and each system brings its own implementation files (posix/, added per system in
// CMakeLists.txt).
namespace platform {

#if defined(Q_OS_WIN)
using NativeHandle = void*; // HANDLE
inline const NativeHandle kNoHandle = reinterpret_cast<void*>(qintptr(-1));
#else
using NativeHandle = int; // a file descriptor
inline constexpr NativeHandle kNoHandle = -1;
#endif

} // namespace platform
