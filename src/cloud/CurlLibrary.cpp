/*
 * Opens libcurl on the first call, resolves the easy-interface, header-list and TLS-store
 * functions it needs, and initialises the library globally as part of that load. Later calls reuse
 * the same table through the static local.
 */
#include "cloud/CurlLibrary.h"

#include "cloud/RuntimeLibrary.h"

const CurlLibrary& Curl() {
    // The run-time name of the library (the development link is not needed to run the program).
    static const RuntimeLibrary<CurlLibrary> library("libcurl.so.4", [](void* handle, CurlLibrary& f) {
        // curl_global_init is needed only during loading, so it is held here and not kept in the
        // table.
        decltype(&curl_global_init) globalInit = nullptr;
        return ResolveFunction(handle, "curl_global_init", globalInit) &&
               ResolveFunction(handle, "curl_easy_init", f.easy_init) &&
               ResolveFunction(handle, "curl_easy_setopt", f.easy_setopt) &&
               ResolveFunction(handle, "curl_easy_perform", f.easy_perform) &&
               ResolveFunction(handle, "curl_easy_getinfo", f.easy_getinfo) &&
               ResolveFunction(handle, "curl_easy_reset", f.easy_reset) &&
               ResolveFunction(handle, "curl_easy_cleanup", f.easy_cleanup) &&
               ResolveFunction(handle, "curl_easy_strerror", f.easy_strerror) &&
               ResolveFunction(handle, "curl_slist_append", f.slist_append) &&
               ResolveFunction(handle, "curl_slist_free_all", f.slist_free_all) &&
               ResolveFunction(handle, "SSL_CTX_get_cert_store", f.ssl_ctx_get_cert_store) &&
               ResolveFunction(handle, "X509_STORE_load_file", f.x509_store_load_file) &&
               globalInit(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    });
    return library.get(QStringLiteral("通信ライブラリ (libcurl) を読み込めません: "));
}
