/*
 * Scoped helpers change the environment, the working folder, a port or the thread's capabilities
 * in their constructor and undo it in their destructor; free functions handle files, gzip data and
 * runs of the command-line program. Environment and working folder belong to the whole process,
 * and runCli starts its child without setting either, so the child inherits whatever the living
 * scoped objects have changed. Objects that change the same setting must be destroyed in reverse
 * order of creation, since each restores what it found.
 */
#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtGlobal>
#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zlib.h>

namespace vizeru::test {

// An unset variable and an empty one both read as an empty QByteArray; the two flags keep them
// apart for the destructor.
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

ScopedEnv::ScopedEnv(const char* name, const std::optional<QByteArray>& value) : m_name(name)
{
    if (qEnvironmentVariableIsSet(name))
        m_previous = qgetenv(name);
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (m_previous)
        qputenv(m_name.constData(), *m_previous);
    else
        qunsetenv(m_name.constData());
}

ScopedWorkingDir::ScopedWorkingDir(const QString& path) : m_previous(QDir::currentPath())
{
    EXPECT_TRUE(QDir::setCurrent(path)) << path.toStdString();
}

ScopedWorkingDir::~ScopedWorkingDir()
{
    QDir::setCurrent(m_previous);
}

ClosedLoopbackPort::ClosedLoopbackPort()
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    EXPECT_GE(m_fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0; // any free port
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The kernel chooses the port during bind, so the address is read back to learn it.
    EXPECT_EQ(::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    m_port = ntohs(address.sin_port);
    EXPECT_NE(m_port, 0);
}

ClosedLoopbackPort::~ClosedLoopbackPort()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString ClosedLoopbackPort::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

namespace {

// Capabilities belong to each thread; pid 0 is the calling one.
bool capabilities(__user_cap_data_struct (&data)[2], bool set)
{
    // Version 3 sets are 64 bits wide and arrive as two structs of three 32-bit words, which is
    // why data has two elements and m_saved six words.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

} // namespace

ScopedFilePermissionsApply::ScopedFilePermissionsApply()
{
    __user_cap_data_struct data[2]{};
    if (!capabilities(data, false)) {
        ADD_FAILURE() << "capget failed";
        return;
    }
    static_assert(sizeof data == sizeof m_saved);
    std::memcpy(m_saved, data, sizeof data);
    // These capabilities have numbers 1 and 2, so the mask is 6 and data[0], which holds numbers 0
    // to 31, is enough.
    const quint32 bypass = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    if (!(data[0].effective & bypass))
        return;
    // Only the effective set shrinks. The permitted set keeps both bits, which is what allows the
    // destructor to raise them again.
    data[0].effective &= ~bypass;
    m_changed = capabilities(data, true);
    EXPECT_TRUE(m_changed) << "capset failed";
}

// Must run on the thread that ran the constructor, because capset acts on the calling thread.
ScopedFilePermissionsApply::~ScopedFilePermissionsApply()
{
    if (!m_changed)
        return;
    __user_cap_data_struct data[2]{};
    std::memcpy(data, m_saved, sizeof data);
    EXPECT_TRUE(capabilities(data, true)) << "capabilities not restored";
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed ASSERT returns from this function only; the calling test carries on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A file that cannot be opened gives the same empty result as an empty file.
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

QByteArray gunzip(const QByteArray& data)
{
    z_stream zs{};
    // 15 selects the largest window, 32 KiB, and the added 16 makes zlib expect a gzip wrapper.
    EXPECT_EQ(inflateInit2(&zs, 15 + 16), Z_OK);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = uInt(data.size());
    QByteArray out;
    int rc = Z_OK;
    while (rc == Z_OK) {
        // Growing may move the buffer, so next_out is derived again from total_out. Input that
        // ends early makes inflate return Z_BUF_ERROR, which ends the loop and fails the check
        // below.
        out.resize(out.size() + (64 << 10));
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + zs.total_out);
        zs.avail_out = uInt(out.size() - qsizetype(zs.total_out));
        rc = inflate(&zs, Z_NO_FLUSH);
    }
    EXPECT_EQ(rc, Z_STREAM_END);
    out.resize(qsizetype(zs.total_out));
    inflateEnd(&zs);
    return out;
}

CliRun runCli(const QStringList& args)
{
    QProcess process;
    process.start(binDir() + QStringLiteral("/vizeru-cli"), args);
    EXPECT_TRUE(process.waitForFinished(120000)) << args.join(QLatin1Char(' ')).toStdString();
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace vizeru::test
