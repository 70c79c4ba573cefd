/*
 * Builds the scripts tests run as tools; the file is written first because setting permissions
 * needs it to exist.
 */
#include "ToolScripts.h"

#include "TestEnv.h"

#include <QFile>

namespace vizeru::test {

QString writeScript(const QString& path, const QByteArray& body)
{
    writeFile(path, QByteArray("#!/bin/sh\n") + body);
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace vizeru::test
