#pragma once

#include <QString>
#include <functional>

// The file manager's "show items" call on the session bus, built into libvizeru_online.so (it
// alone links Qt DBus); FileActions loads it. false when there is no session bus; otherwise the
// call is on its way, and unanswered runs later on this thread if no file manager took it.
extern "C" bool vizeru_show_in_file_manager(const QString& absolutePath, std::function<void()> unanswered);
