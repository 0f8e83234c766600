#pragma once

#include "settings/AppError.h"

#include <QString>

#include <dlfcn.h>

// A library the S3 client opens on first use rather than at start-up, with the table of its functions.
// Used as a function-local static, so it is opened once, on the first call, safely from any thread.
template <typename Table> class RuntimeLibrary {
public:
    // resolve(handle, table) fills the table (see ResolveFunction) and returns false when something is missing.
    template <typename Resolve> RuntimeLibrary(const char* soname, Resolve resolve) {
        dlerror();
        void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
        m_loaded = handle && resolve(handle, m_table);
        if (!m_loaded) {
            const char* reason = dlerror();
            m_failure = reason ? QString::fromLocal8Bit(reason) : QString::fromLatin1(soname);
        }
    }

    // The table; throws AppError(what + the loader's reason) when the library could not be opened.
    const Table& get(const QString& what) const {
        if (!m_loaded)
            throw AppError(what + m_failure);
        return m_table;
    }

private:
    Table m_table{};
    bool m_loaded = false;
    QString m_failure;
};

// Looks up name in handle (and the libraries it depends on); false when it is missing.
template <typename F> bool ResolveFunction(void* handle, const char* name, F& function) {
    function = reinterpret_cast<F>(dlsym(handle, name));
    return function != nullptr;
}
