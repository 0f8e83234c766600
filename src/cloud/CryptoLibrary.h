#pragma once

#include <openssl/evp.h>
#include <openssl/hmac.h>

// OpenSSL's libcrypto, opened when the first S3 request is signed: a local backup never pays for loading it.
struct CryptoLibrary {
    decltype(&EVP_sha256) sha256 = nullptr;
    decltype(&EVP_Digest) digest = nullptr;
    decltype(&EVP_MD_CTX_new) md_ctx_new = nullptr;
    decltype(&EVP_MD_CTX_free) md_ctx_free = nullptr;
    decltype(&EVP_DigestInit_ex) digest_init_ex = nullptr;
    decltype(&EVP_DigestUpdate) digest_update = nullptr;
    decltype(&EVP_DigestFinal_ex) digest_final_ex = nullptr;
    decltype(&HMAC) hmac = nullptr;
};

// Loads libcrypto once (thread-safe). Throws AppError when it cannot be loaded.
const CryptoLibrary& Crypto();
