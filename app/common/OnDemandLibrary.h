#pragma once

namespace vizeru {

// Code that most runs never need is built into libraries of their own, each loaded the first
// time one of its functions is called:
//  - libvizeru_online.so: HTTP downloads, zip extraction and the file manager's
//    bus call, the only users of Qt Network, Qt DBus and libarchive, which bring about thirty
//    further shared libraries;
//  - libvizeru_digest.so: SHA-256 through OpenSSL's libcrypto (4.5 MB), needed only when file
//    content is read; a rerun over an unchanged library takes every digest from the cache.
// A command-line scan, or an exact match over cached files, then loads none of them and starts
// in about half the time from a cold disk.

// The named function of the named library. The library is looked for beside the running
// program and in the installed tree's private folder, never on a search path. Throws
// VizeruError when it cannot be loaded or lacks the function.
void* onDemandSymbol(const char* library, const char* name);

} // namespace vizeru

// The function of such a library that one of its headers declares (extern "C"), typed as
// declared. Only its type is taken here, so nothing links against the library itself.
#define VIZERU_ONLINE_FUNCTION(name)                                                                         \
    reinterpret_cast<decltype(&name)>(::vizeru::onDemandSymbol("libvizeru_online.so", #name))
#define VIZERU_DIGEST_FUNCTION(name)                                                                         \
    reinterpret_cast<decltype(&name)>(::vizeru::onDemandSymbol("libvizeru_digest.so", #name))
