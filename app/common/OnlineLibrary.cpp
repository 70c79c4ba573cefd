/*
 * Resolves functions from a shared library that is opened on the first request. One step searches
 * two folders and records a handle or an error; the other keeps that outcome for the whole process
 * and looks up the requested name in it. The handle is never closed here, so returned pointers
 * stay usable.
 */
#include "common/OnlineLibrary.h"

#include "common/VizeruError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <dlfcn.h>
#include <mutex>

namespace vizeru {

namespace {

constexpr char kLibraryName[] = "libvizeru_online.so";

struct Loaded
{
    void* handle = nullptr;
    QString error;
};

// Beside the program (the build tree, and the tests), then the installed private folder
// (<prefix>/lib/vantrel-vizeru from <prefix>/bin). Absolute paths only: no environment
// variable or search path can put another library in its place.
Loaded load()
{
    const QString exeFolder =
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
    const QStringList folders{
        exeFolder, QDir::cleanPath(exeFolder + QLatin1Char('/') + QStringLiteral(VIZERU_BIN_TO_PRIVATE_DIR))};
    Loaded loaded;
    QStringList tried;
    for (const QString& folder : folders) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(kLibraryName);
        if (!QFileInfo(path).isFile()) {
            tried.append(path);
            continue;
        }
        // RTLD_NOW binds every function at once, so an unresolved one fails here and not in a
        // later call.
        loaded.handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (loaded.handle)
            return loaded;
        // A file that exists but does not load ends the search; the second folder is tried only
        // when the first lacks the file.
        loaded.error = QString::fromLocal8Bit(::dlerror());
        return loaded;
    }
    loaded.error = QStringLiteral("%1 not found (looked for %2)")
                       .arg(QLatin1String(kLibraryName), tried.join(QStringLiteral(", ")));
    return loaded;
}

} // namespace

void* onlineLibrarySymbol(const char* name)
{
    static std::once_flag once;
    static Loaded library;
    // Threads that arrive together wait for one load. A recorded failure is kept as well, so later
    // calls throw without trying again.
    std::call_once(once, [] { library = load(); });
    if (!library.handle)
        throw VizeruError(
            QStringLiteral("Cannot load the network and archive library: %1").arg(library.error));
    void* symbol = ::dlsym(library.handle, name);
    if (!symbol)
        throw VizeruError(
            QStringLiteral("The network and archive library lacks %1").arg(QLatin1String(name)));
    return symbol;
}

} // namespace vizeru
