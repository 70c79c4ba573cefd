#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace vizeru::test {

// Points HOME and XDG_DATA_HOME at a fresh temporary folder for the lifetime of the object,
// and restores the previous values afterwards.
class ScopedHome
{
public:
    ScopedHome();
    ~ScopedHome();
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

    QString home() const { return m_dir.path(); }
    QString dataHome() const { return m_dir.path() + QStringLiteral("/.local/share"); }
    QString cacheRoot() const { return dataHome() + QStringLiteral("/VantrelVizeruCache"); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
    QByteArray m_oldXdg;
    bool m_hadHome;
    bool m_hadXdg;
};

// Writes bytes to a file, creating parent folders; fails the test on error.
void writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

// Root of the source tree and of the build's bin folder (set by the test runner).
QString sourceDir();
QString binDir();

// Plain zlib, independent of the code under test; fails the test on a damaged stream.
QByteArray gunzip(const QByteArray& data);

// vizeru-cli run as a user runs it: a real process with the caller's environment.
struct CliRun
{
    int code = -1;
    QString out;
    QString err;
};
CliRun runCli(const QStringList& args);

} // namespace vizeru::test
