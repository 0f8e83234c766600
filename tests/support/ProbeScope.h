#pragma once

#include "engine/CopyLoop.h"

#include <QString>

#include <functional>

// Sets the copy loop's probe (called after each try at copying or uploading a source, on whatever thread made
// the try) for the length of one test.
class ProbeScope {
public:
    explicit ProbeScope(std::function<void(const QString&, int)> probe) {
        s_probe = std::move(probe);
        SourceCopiedProbe = [](const QString& source, int attempt) { s_probe(source, attempt); };
    }
    ~ProbeScope() {
        SourceCopiedProbe = nullptr;
        s_probe = nullptr;
    }
    ProbeScope(const ProbeScope&) = delete;
    ProbeScope& operator=(const ProbeScope&) = delete;

private:
    static inline std::function<void(const QString&, int)> s_probe;
};
