/*
 * Loads the windows module from the executable's own folder and resolves its entry points by name,
 * caching the handle for later calls. Each failure is reported on standard error, and callers get
 * 2 or null instead of a crash.
 */
#include "app/GuiModuleLoader.h"

#include "engine/ProgressHost.h"

#include <QFileInfo>
#include <QString>

#include <cstdio>
#include <dlfcn.h>

namespace {

const char kModuleName[] = "hozamo-gui.so";

void printError(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

// The module is looked up beside the executable itself, never through the library search path.
void* loadModule() {
    // Only a successful load is cached; after a failure each later call tries again and prints the
    // message again.
    static void* handle = nullptr;
    if (handle)
        return handle;
    // The canonical path resolves symbolic links, so the module is found beside the real
    // executable, not beside a link to it.
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    const QString path = QFileInfo(exe.canonicalFilePath()).absolutePath() + u'/' + QLatin1String(kModuleName);
    // RTLD_NOW makes a module with unresolved symbols fail here instead of at the first call;
    // RTLD_LOCAL keeps its symbols out of later lookups.
    handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        printError(QStringLiteral("画面部品 %1 を読み込めません: %2")
                       .arg(path, reason ? QString::fromLocal8Bit(reason) : QString()));
    }
    return handle;
}

template <typename F> F entryPoint(const char* name) {
    void* module = loadModule();
    if (!module)
        return nullptr;
    auto function = reinterpret_cast<F>(dlsym(module, name));
    if (!function)
        printError(
            QStringLiteral("画面部品 %1 に %2 がありません").arg(QLatin1String(kModuleName), QLatin1String(name)));
    return function;
}

} // namespace

int RunGuiFromModule(int& argc, char** argv) {
    const auto run = entryPoint<int (*)(int*, char**)>("HozamoRunGui");
    // 2 is the same exit status as a command that could not run.
    return run ? run(&argc, argv) : 2;
}

std::unique_ptr<ProgressHost> CreateProgressDialogHostFromModule(int& argc, char** argv) {
    const auto create = entryPoint<ProgressHost* (*)(int*, char**)>("HozamoCreateProgressDialogHost");
    return std::unique_ptr<ProgressHost>(create ? create(&argc, argv) : nullptr);
}
