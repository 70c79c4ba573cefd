#pragma once

#include <cstddef>

// SHA-256 through OpenSSL's libcrypto (it uses the processor's SHA instructions), built into
// libvizeru_digest.so, which FileSha256 loads when it first reads file content.
struct vizeru_sha256;

// A fresh digest, or nothing when OpenSSL cannot start one.
extern "C" vizeru_sha256* vizeru_sha256_begin();
// 1 on success.
extern "C" int vizeru_sha256_add(vizeru_sha256* state, const void* data, std::size_t size);
// Writes the 32 bytes of the digest; 1 on success. The state is spent either way.
extern "C" int vizeru_sha256_finish(vizeru_sha256* state, unsigned char* digest);
extern "C" void vizeru_sha256_free(vizeru_sha256* state);
