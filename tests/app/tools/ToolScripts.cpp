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

ScopedEnv::ScopedEnv(const char* name, const QByteArray& value)
    : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
{
    qputenv(name, value);
}

ScopedEnv::~ScopedEnv()
{
    if (m_had)
        qputenv(m_name, m_old);
    else
        qunsetenv(m_name);
}

} // namespace vizeru::test
