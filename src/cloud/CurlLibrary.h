#pragma once

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <type_traits>

// libcurl, loaded when the first S3 request is made: a local backup, which is most runs, never pays for
// loading it and its dozens of dependencies at start-up.
struct CurlLibrary {
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_reset) easy_reset = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
    // From the TLS library libcurl itself was built with, for adding a certificate authority file.
    decltype(&SSL_CTX_get_cert_store) ssl_ctx_get_cert_store = nullptr;
    decltype(&X509_STORE_load_file) x509_store_load_file = nullptr;
};

// Loads and initialises libcurl once (thread-safe). Throws AppError when the library cannot be loaded.
const CurlLibrary& Curl();

// curl_easy_setopt reads its value by the option's type; the value types it accepts, so a plain int cannot
// slip through where libcurl reads a long.
template <typename T> CURLcode CurlSetOption(CURL* curl, CURLoption option, T value) {
    static_assert(std::is_same_v<T, long> || std::is_same_v<T, curl_off_t> || std::is_pointer_v<T> ||
                      std::is_null_pointer_v<T>,
                  "libcurl options take a long, a curl_off_t or a pointer");
    return Curl().easy_setopt(curl, option, value);
}
