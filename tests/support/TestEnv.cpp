#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>
#include <gtest/gtest.h>

namespace vizeru::test {

ScopedHome::ScopedHome()
    : m_oldHome(qgetenv("HOME")), m_oldXdg(qgetenv("XDG_DATA_HOME")),
      m_hadHome(qEnvironmentVariableIsSet("HOME")), m_hadXdg(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
{
    qputenv("HOME", m_dir.path().toUtf8());
    qunsetenv("XDG_DATA_HOME");
}

ScopedHome::~ScopedHome()
{
    if (m_hadHome)
        qputenv("HOME", m_oldHome);
    else
        qunsetenv("HOME");
    if (m_hadXdg)
        qputenv("XDG_DATA_HOME", m_oldXdg);
    else
        qunsetenv("XDG_DATA_HOME");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QString sourceDir()
{
    return QStringLiteral(VIZERU_SOURCE_DIR);
}

QString binDir()
{
    return QStringLiteral(VIZERU_BIN_DIR);
}

} // namespace vizeru::test
