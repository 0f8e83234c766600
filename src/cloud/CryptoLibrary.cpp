/*
 * Opens libcrypto on the first call and resolves the digest and HMAC functions that signing uses;
 * the static local makes later calls reuse the same table.
 */
#include "cloud/CryptoLibrary.h"

#include "cloud/RuntimeLibrary.h"

const CryptoLibrary& Crypto() {
    // The run-time name of the library (the development link is not needed to run the program).
    static const RuntimeLibrary<CryptoLibrary> library("libcrypto.so.3", [](void* handle, CryptoLibrary& f) {
        // Each symbol must resolve; the && chain stops at the first one missing and the loader
        // reports false.
        return ResolveFunction(handle, "EVP_sha256", f.sha256) && ResolveFunction(handle, "EVP_Digest", f.digest) &&
               ResolveFunction(handle, "EVP_MD_CTX_new", f.md_ctx_new) &&
               ResolveFunction(handle, "EVP_MD_CTX_free", f.md_ctx_free) &&
               ResolveFunction(handle, "EVP_DigestInit_ex", f.digest_init_ex) &&
               ResolveFunction(handle, "EVP_DigestUpdate", f.digest_update) &&
               ResolveFunction(handle, "EVP_DigestFinal_ex", f.digest_final_ex) &&
               ResolveFunction(handle, "HMAC", f.hmac);
    });
    return library.get(QStringLiteral("暗号ライブラリ (libcrypto) を読み込めません: "));
}
