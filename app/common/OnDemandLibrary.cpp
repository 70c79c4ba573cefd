#include "common/OnDemandLibrary.h"

#include "common/VizeruError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <dlfcn.h>
#include <mutex>

namespace vizeru {

namespace {

struct Loaded
{
    void* handle = nullptr;
    QString error;
};

// Beside the program (the build tree, and the tests), then the installed private folder
// (<prefix>/lib/vantrel-vizeru from <prefix>/bin). Absolute paths only: no environment
// variable or search path can put another library in its place.
Loaded load(const QString& fileName)
{
    const QString exeFolder =
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
    const QStringList folders{
        exeFolder, QDir::cleanPath(exeFolder + QLatin1Char('/') + QStringLiteral(VIZERU_BIN_TO_PRIVATE_DIR))};
    Loaded loaded;
    QStringList tried;
    for (const QString& folder : folders) {
        const QString path = folder + QLatin1Char('/') + fileName;
        if (!QFileInfo(path).isFile()) {
            tried.append(path);
            continue;
        }
        loaded.handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!loaded.handle)
            loaded.error = QString::fromLocal8Bit(::dlerror());
        return loaded;
    }
    loaded.error = QStringLiteral("not found (looked for %1)").arg(tried.join(QStringLiteral(", ")));
    return loaded;
}

} // namespace

void* onDemandSymbol(const char* library, const char* name)
{
    static std::mutex mutex;
    static QHash<QString, Loaded> libraries; // loaded once each, kept to the end
    const QString fileName = QString::fromLatin1(library);
    std::lock_guard lock(mutex);
    auto it = libraries.find(fileName);
    if (it == libraries.end())
        it = libraries.insert(fileName, load(fileName));
    if (!it->handle)
        throw VizeruError(QStringLiteral("Cannot load %1: %2").arg(fileName, it->error));
    void* symbol = ::dlsym(it->handle, name);
    if (!symbol)
        throw VizeruError(QStringLiteral("%1 lacks %2").arg(fileName, QLatin1String(name)));
    return symbol;
}

} // namespace vizeru
