#include "cloud/CurlLibrary.h"

#include "cloud/RuntimeLibrary.h"
#include "settings/AppError.h"

#include <mutex>

const CurlLibrary& Curl() {
    static CurlLibrary library;
    static QString failure;
    static std::once_flag once;
    std::call_once(once, [] {
        // The run-time name of the library (the development link is not needed to run the program).
        void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            failure = LoaderErrorText();
            return;
        }
        decltype(&curl_global_init) globalInit = nullptr;
        CurlLibrary loaded;
        const bool complete = ResolveFunction(handle, "curl_global_init", globalInit) &&
                              ResolveFunction(handle, "curl_easy_init", loaded.easy_init) &&
                              ResolveFunction(handle, "curl_easy_setopt", loaded.easy_setopt) &&
                              ResolveFunction(handle, "curl_easy_perform", loaded.easy_perform) &&
                              ResolveFunction(handle, "curl_easy_getinfo", loaded.easy_getinfo) &&
                              ResolveFunction(handle, "curl_easy_reset", loaded.easy_reset) &&
                              ResolveFunction(handle, "curl_easy_cleanup", loaded.easy_cleanup) &&
                              ResolveFunction(handle, "curl_easy_strerror", loaded.easy_strerror) &&
                              ResolveFunction(handle, "curl_slist_append", loaded.slist_append) &&
                              ResolveFunction(handle, "curl_slist_free_all", loaded.slist_free_all) &&
                              ResolveFunction(handle, "SSL_CTX_get_cert_store", loaded.ssl_ctx_get_cert_store) &&
                              ResolveFunction(handle, "X509_STORE_load_file", loaded.x509_store_load_file);
        if (!complete) {
            failure = LoaderErrorText();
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
