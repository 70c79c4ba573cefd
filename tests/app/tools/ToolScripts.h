#pragma once

#include <QByteArray>
#include <QString>

namespace vizeru::test {

// Writes an executable /bin/sh script (the body follows the #! line) and returns its path.
QString writeScript(const QString& path, const QByteArray& body);

} // namespace vizeru::test
