#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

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

// Sets one environment variable (or removes it, given no value) for the lifetime of the object
// and puts back what was there before, also when the test stops half-way.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const std::optional<QByteArray>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    QByteArray m_name;
    std::optional<QByteArray> m_previous;
};

// Makes a folder the working folder for the lifetime of the object.
class ScopedWorkingDir
{
public:
    explicit ScopedWorkingDir(const QString& path);
    ~ScopedWorkingDir();
    ScopedWorkingDir(const ScopedWorkingDir&) = delete;
    ScopedWorkingDir& operator=(const ScopedWorkingDir&) = delete;

private:
    QString m_previous;
};

// A port on 127.0.0.1 that is bound but never listens, for the lifetime of the object: a
// connection to it is refused at once, and nothing else can take the port meanwhile.
class ClosedLoopbackPort
{
public:
    ClosedLoopbackPort();
    ~ClosedLoopbackPort();
    ClosedLoopbackPort(const ClosedLoopbackPort&) = delete;
    ClosedLoopbackPort& operator=(const ClosedLoopbackPort&) = delete;

    quint16 port() const { return m_port; }
    QString url(const QString& path) const;

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

// File permissions apply to the calling thread, and to threads it starts meanwhile, as they
// do to a user: root's powers to read, search and write past them are set aside until the
// object is gone. Without those powers (a user account) it changes nothing.
class ScopedFilePermissionsApply
{
public:
    ScopedFilePermissionsApply();
    ~ScopedFilePermissionsApply();
    ScopedFilePermissionsApply(const ScopedFilePermissionsApply&) = delete;
    ScopedFilePermissionsApply& operator=(const ScopedFilePermissionsApply&) = delete;

private:
    quint32 m_saved[6] = {};
    bool m_changed = false;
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
