#include "cloud/CurlLibrary.h"

#include "settings/AppError.h"

#include <QString>

#include <dlfcn.h>
#include <mutex>

namespace {

template <typename F> bool resolve(void* handle, const char* name, F& function) {
    function = reinterpret_cast<F>(dlsym(handle, name));
    return function != nullptr;
}

QString lastLoaderError() {
    const char* text = dlerror();
    return text ? QString::fromLocal8Bit(text) : QString();
}

} // namespace

const CurlLibrary& Curl() {
    static CurlLibrary library;
    static QString failure;
    static std::once_flag once;
    std::call_once(once, [] {
        // The run-time name of the library (the development link is not needed to run the program).
        void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            failure = lastLoaderError();
            return;
        }
        decltype(&curl_global_init) globalInit = nullptr;
        CurlLibrary loaded;
        const bool complete = resolve(handle, "curl_global_init", globalInit) &&
                              resolve(handle, "curl_easy_init", loaded.easy_init) &&
                              resolve(handle, "curl_easy_setopt", loaded.easy_setopt) &&
                              resolve(handle, "curl_easy_perform", loaded.easy_perform) &&
                              resolve(handle, "curl_easy_getinfo", loaded.easy_getinfo) &&
                              resolve(handle, "curl_easy_reset", loaded.easy_reset) &&
                              resolve(handle, "curl_easy_cleanup", loaded.easy_cleanup) &&
                              resolve(handle, "curl_easy_strerror", loaded.easy_strerror) &&
                              resolve(handle, "curl_slist_append", loaded.slist_append) &&
                              resolve(handle, "curl_slist_free_all", loaded.slist_free_all) &&
                              resolve(handle, "SSL_CTX_get_cert_store", loaded.ssl_ctx_get_cert_store);
        if (!complete) {
            failure = lastLoaderError();
            return;
        }
        if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            failure = QStringLiteral("curl_global_init");
            return;
        }
        library = loaded;
    });
    if (!library.easy_init)
        throw AppError(QStringLiteral("通信ライブラリ (libcurl) を読み込めません: ") + failure);
    return library;
}
