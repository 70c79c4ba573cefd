/*
 * Gives the fuzz targets one temporary folder per process and the helpers that put inputs into it.
 * initialise() has to come before scratchFolder(), because the folder exists only from then on.
 */
#include "FuzzSupport.h"

#include "common/Gzip.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>
#include <memory>

namespace vizeru::fuzz {

namespace {

std::unique_ptr<QTemporaryDir>& scratch()
{
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}

void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

void initialise()
{
    if (scratch())
        return;
    qInstallMessageHandler(dropMessage);
    scratch() = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vizeru-fuzz-XXXXXX"));
    require(scratch()->isValid());
}

QString scratchFolder()
{
    return scratch()->path();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    require(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A short write traps too. The file closes on return, so the next reader of the path finds
    // every byte.
    require(file.write(bytes) == bytes.size());
}

QByteArray packedEntry(const QByteArray& input)
{
    if (input.startsWith("\x1f\x8b"))
        return input;
    return gzipCompress(input, 1);
}

} // namespace vizeru::fuzz
