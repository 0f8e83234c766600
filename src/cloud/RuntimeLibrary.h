#pragma once

#include <QString>

#include <dlfcn.h>

// Helpers for the libraries the S3 client opens on first use rather than at start-up.

// Looks up name in handle (and the libraries it depends on); false when it is missing.
template <typename F> bool ResolveFunction(void* handle, const char* name, F& function) {
    function = reinterpret_cast<F>(dlsym(handle, name));
    return function != nullptr;
}

// The dynamic loader's reason for the last failure.
inline QString LoaderErrorText() {
    const char* text = dlerror();
    return text ? QString::fromLocal8Bit(text) : QString();
}
