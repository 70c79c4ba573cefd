#include "common/AtomicFile.h"

#include <QSaveFile>

namespace vizeru {

std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& content)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("Cannot open file, path = '%1' (%2)").arg(path, file.errorString());
    if (file.write(content) != content.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        return QStringLiteral("Cannot write file, path = '%1' (%2)").arg(path, error);
    }
    if (!file.commit())
        return QStringLiteral("Cannot write file, path = '%1' (%2)").arg(path, file.errorString());
    return std::nullopt;
}

} // namespace vizeru
