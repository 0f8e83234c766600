#include "cloud/CryptoLibrary.h"

#include "cloud/RuntimeLibrary.h"
#include "settings/AppError.h"

#include <mutex>

const CryptoLibrary& Crypto() {
    static CryptoLibrary library;
    static QString failure;
    static std::once_flag once;
    std::call_once(once, [] {
        // The run-time name of the library, as for libcurl.
        void* handle = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            failure = LoaderErrorText();
            return;
        }
        CryptoLibrary loaded;
        const bool complete = ResolveFunction(handle, "EVP_sha256", loaded.sha256) &&
                              ResolveFunction(handle, "EVP_Digest", loaded.digest) &&
                              ResolveFunction(handle, "EVP_MD_CTX_new", loaded.md_ctx_new) &&
                              ResolveFunction(handle, "EVP_MD_CTX_free", loaded.md_ctx_free) &&
                              ResolveFunction(handle, "EVP_DigestInit_ex", loaded.digest_init_ex) &&
                              ResolveFunction(handle, "EVP_DigestUpdate", loaded.digest_update) &&
                              ResolveFunction(handle, "EVP_DigestFinal_ex", loaded.digest_final_ex) &&
                              ResolveFunction(handle, "HMAC", loaded.hmac);
        if (!complete) {
            failure = LoaderErrorText();
            return;
        }
        library = loaded;
    });
    if (!library.sha256)
        throw AppError(QStringLiteral("暗号ライブラリ (libcrypto) を読み込めません: ") + failure);
    return library;
}
