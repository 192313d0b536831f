/*
 * Implements the hasher on OpenSSL's digest context, which State owns and frees; Add may be called
 * many times before the one call to Hex.
 */
#include "ktr2avi/Sha256.h"

#include <openssl/evp.h>

#include <cstdio>

struct Sha256::State {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : m_state(new State) { EVP_DigestInit_ex(m_state->context, EVP_sha256(), nullptr); }
Sha256::~Sha256() = default;

void Sha256::Add(const void* data, size_t size) { EVP_DigestUpdate(m_state->context, data, size); }

std::string Sha256::Hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(m_state->context, digest, &size);
    std::string hex;
    // Two digits and the terminator; the padding keeps byte 10 as "0a".
    char two[3];
    for (unsigned int i = 0; i < size; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}
