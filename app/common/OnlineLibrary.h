#pragma once

namespace vizeru {

// HTTP downloads, zip extraction and the file manager's bus call are built into a library of
// their own (libvizeru_online.so, app/online), loaded the first time one of them is needed.
// Those are the only users of Qt Network, Qt DBus and libarchive, which bring about thirty
// further shared libraries: a command-line scan or exact match never loads any of them, and
// starts in about half the time from a cold disk.

// The named function of that library. The library is looked for beside the running program and
// in the installed tree's private folder, never on a search path. Throws VizeruError when it
// cannot be loaded or lacks the function.
void* onlineLibrarySymbol(const char* name);

} // namespace vizeru

// The function of that library that one of its headers declares (extern "C"), typed as declared.
// Only its type is taken here, so nothing links against the library itself.
#define VIZERU_ONLINE_FUNCTION(name) reinterpret_cast<decltype(&name)>(::vizeru::onlineLibrarySymbol(#name))
