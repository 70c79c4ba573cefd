#include "detection/Sha256Digest.h"

#include <openssl/evp.h>

// The state is OpenSSL's digest context under another name, so that no OpenSSL header reaches
// the core.
namespace {

EVP_MD_CTX* context(vizeru_sha256* state)
{
    return reinterpret_cast<EVP_MD_CTX*>(state);
}

} // namespace

vizeru_sha256* vizeru_sha256_begin()
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1)
        return reinterpret_cast<vizeru_sha256*>(ctx);
    EVP_MD_CTX_free(ctx);
    return nullptr;
}

int vizeru_sha256_add(vizeru_sha256* state, const void* data, std::size_t size)
{
    return EVP_DigestUpdate(context(state), data, size) == 1 ? 1 : 0;
}

int vizeru_sha256_finish(vizeru_sha256* state, unsigned char* digest)
{
    unsigned int length = 0;
    return EVP_DigestFinal_ex(context(state), digest, &length) == 1 && length == 32 ? 1 : 0;
}

void vizeru_sha256_free(vizeru_sha256* state)
{
    EVP_MD_CTX_free(context(state));
}
