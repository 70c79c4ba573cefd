/*
 * Serves canned HTTP answers to model downloads in tests and builds the packages, manifests and
 * clips those tests use. Socket work runs on the server's own thread; the test's thread meets it
 * only in the Shared maps, guarded by their mutex: set() fills the answers, a request looks one up
 * and records itself, hits() and lastAccept() read the records. An address has to be set before
 * the client asks for it, or the answer is 404. A typical fixture goes from makeZip() through
 * sha256Hex() and packageObject() into manifestWith(), and then to set().
 */
#include "SiteServer.h"

#include "TestEnv.h"
#include "semantic/ModelManifest.h"
#include "tools/ToolLocator.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace vizeru::test {

// Listens before the move to the other thread, so the port, and with it base(), is known once the
// constructor returns. The thread starts last, when the handlers are connected.
SiteServer::SiteServer()
{
    m_server = new QTcpServer;
    m_server->listen(QHostAddress::LocalHost);
    m_port = m_server->serverPort();
    m_server->moveToThread(&m_thread);
    // The server has to be deleted on the thread it lives on; Qt still handles this deferred
    // delete while the thread finishes.
    QObject::connect(&m_thread, &QThread::finished, m_server, &QObject::deleteLater);
    // The handlers hold the state by their own shared pointer and never touch the SiteServer
    // object.
    auto shared = m_shared;
    QTcpServer* server = m_server;
    QObject::connect(server, &QTcpServer::newConnection, server, [server, shared] {
        while (QTcpSocket* socket = server->nextPendingConnection()) {
            socket->setParent(server);
            // A request head may arrive in several pieces, so they are gathered here until the
            // blank line shows up.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, shared, buffer] {
                buffer->append(socket->readAll());
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const QList<QByteArray> lines = buffer->left(end).split('\n');
                // "GET /pkg.zip HTTP/1.1" gives "/pkg.zip". trimmed() drops the carriage return
                // left by the split, and value() yields an empty path for a malformed line instead
                // of asserting. The method is not looked at.
                const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
                const QString path = QString::fromUtf8(requestLine.value(1));
                QByteArray accept;
                for (const QByteArray& line : lines)
                    if (line.toLower().startsWith("accept:"))
                        accept = line.mid(7).trimmed();
                SiteResponse response;
                bool known = false;
                {
                    // Held only for the lookup. The response is copied out, so a set() during a
                    // slow transfer changes later requests, not this one. Unknown paths are
                    // counted as well.
                    std::lock_guard lock(shared->mutex);
                    shared->hits[path] += 1;
                    shared->accept[path] = accept;
                    if (const auto it = shared->responses.constFind(path);
                        it != shared->responses.constEnd()) {
                        response = *it;
                        known = true;
                    }
                }
                buffer->clear();
                // One request per connection, in line with the "Connection: close" sent below.
                QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
                if (!known) {
                    response.status = 404;
                    response.contentType = "text/plain";
                    response.body = "not found";
                }
                if (response.stall)
                    return; // held open, never answered
                QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " X\r\n";
                head += "Content-Type: " + response.contentType + "\r\n";
                // The length is that of the whole body even when stallAfter cuts it short, so the
                // client can tell that bytes are missing.
                if (response.contentLength)
                    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
                if (!response.location.isEmpty())
                    head += "Location: " + response.location + "\r\n";
                head += "Connection: close\r\n\r\n";
                socket->write(head);
                if (response.stallAfter >= 0) {
                    socket->write(response.body.left(response.stallAfter));
                    return; // held open, never finished
                }
                if (response.trickle > 0) {
                    // A slow server: piece after piece until the body is out or the client goes.
                    auto sent = std::make_shared<qsizetype>(0);
                    // A child of the socket, so it cannot outlive it. The first piece leaves after
                    // 100 ms; 8 MiB in 64 KiB pieces takes 128 ticks, about 13 seconds.
                    auto* timer = new QTimer(socket);
                    QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent, response] {
                        if (socket->state() != QAbstractSocket::ConnectedState) {
                            timer->stop();
                            return;
                        }
                        socket->write(response.body.mid(*sent, response.trickle));
                        *sent += response.trickle;
                        // An empty body closes on the first tick, since 0 >= 0.
                        if (*sent >= response.body.size()) {
                            timer->stop();
                            socket->disconnectFromHost();
                        }
                    });
                    timer->start(100);
                    return;
                }
                socket->write(response.body);
                QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
                    if (socket->bytesToWrite() == 0)
                        socket->disconnectFromHost();
                });
                // Covers a buffer that is already empty, when no further bytesWritten would come
                // to close the connection.
                if (socket->bytesToWrite() == 0)
                    socket->disconnectFromHost();
            });
        }
    });
    m_thread.start();
}

// The wait is needed: destroying a QThread that still runs aborts the program. Connections held
// open by a stall end here, as the sockets are children of the server.
SiteServer::~SiteServer()
{
    m_thread.quit();
    m_thread.wait();
}

void SiteServer::set(const QString& path, SiteResponse response)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->responses.insert(path, std::move(response));
}

// 0 for a path never asked for.
int SiteServer::hits(const QString& path) const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->hits.value(path);
}

// Empty both when the path was never asked for and when the last request had no Accept header.
QByteArray SiteServer::lastAccept(const QString& path) const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->accept.value(path);
}

QStringList treeOf(const QString& root)
{
    QStringList out;
    // Without FollowSymlinks a linked folder is listed but not entered; System brings in broken
    // links too.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(QDir(root).relativeFilePath(it.next()));
    out.sort();
    return out;
}

QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

const BuiltPackage& testPackage()
{
    static QTemporaryDir dir;
    // Runs on the first call only. A failed build is reported in the test that made that call;
    // later callers get the same incomplete package without a new failure.
    static BuiltPackage built = [] {
        BuiltPackage b;
        b.siteDir = dir.path() + QStringLiteral("/site");
        QProcess build;
        build.setProgram(sourceDir() + QStringLiteral("/model-package/build.sh"));
        build.setArguments({QStringLiteral("--test-model"), QStringLiteral("--base-url"),
                            QStringLiteral("http://127.0.0.1:9"), b.siteDir});
        build.start();
        EXPECT_TRUE(build.waitForFinished(300000));
        EXPECT_EQ(build.exitCode(), 0) << build.readAllStandardError().toStdString();
        const QStringList zips =
            QDir(b.siteDir + QStringLiteral("/clip/packages")).entryList({QStringLiteral("*.zip")});
        EXPECT_EQ(zips.size(), 1);
        b.zipPath = b.siteDir + QStringLiteral("/clip/packages/") + zips.value(0);
        b.zip = readFile(b.zipPath);
        b.sha256 = sha256Hex(b.zip);
        b.size = b.zip.size();
        return b;
    }();
    return built;
}

QByteArray manifestWith(const QList<QByteArray>& packageObjects)
{
    return "{\"published_at\":\"2026-12-01T00:00:00Z\",\"packages\":[" + packageObjects.join(',') + "]}";
}

// An empty arch means this machine's. Hash and size are taken as given, so a test can publish an
// entry that contradicts its zip.
QByteArray packageObject(const QString& id, const QString& url, const QString& sha256, qint64 size,
                         const QString& entryPath, const QString& arch)
{
    nlohmann::json o;
    o["id"] = id.toStdString();
    o["version"] = "1.0.0";
    o["platform"] = "linux";
    o["arch"] = (arch.isEmpty() ? hostArchitecture() : arch).toStdString();
    o["download_url"] = url.toStdString();
    o["sha256"] = sha256.toStdString();
    o["size_bytes"] = size;
    o["entry_path"] = entryPath.toStdString();
    return QByteArray::fromStdString(o.dump());
}

QByteArray makeZip(const QList<std::pair<QString, QByteArray>>& entries)
{
    QTemporaryDir dir;
    const QString out = dir.path() + QStringLiteral("/p.zip");
    // Mode bits sit in the upper 16 bits of external_attr, and create_system 3 marks them as Unix
    // ones, which makes 0o120777 a symbolic link. A bare ZipInfo has a fixed date, so equal
    // entries do not differ by time of day.
    QString script = QStringLiteral("import sys, zipfile\n"
                                    "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                                    "args = sys.argv[2:]\n"
                                    "for i in range(0, len(args), 2):\n"
                                    "    name, content = args[i], open(args[i + 1], 'rb').read()\n"
                                    "    if name.endswith('@link'):\n"
                                    "        info = zipfile.ZipInfo(name[:-5])\n"
                                    "        info.create_system = 3\n"
                                    "        info.external_attr = 0o120777 << 16\n"
                                    "        z.writestr(info, content)\n"
                                    "    else:\n"
                                    "        info = zipfile.ZipInfo(name)\n"
                                    "        info.external_attr = 0o100644 << 16\n"
                                    "        z.writestr(info, content)\n"
                                    "z.close()\n");
    QStringList args = {QStringLiteral("-c"), script, out};
    int n = 0;
    for (const auto& [name, content] : entries) {
        // Contents travel in numbered files, since an argument cannot hold NUL bytes, and the
        // entry name, slashes included, never becomes a path on disk.
        const QString file = dir.path() + QStringLiteral("/c%1").arg(n++);
        writeFile(file, content);
        args << name << file;
    }
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), args);
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return readFile(out);
}

// The prefix is joined as it is: empty, or ending in a slash. The contents are placeholders,
// enough for checks on which files exist but not for running a model.
QList<std::pair<QString, QByteArray>> minimalPackageEntries(const QString& prefix, const QString& repo)
{
    return {
        {prefix + QStringLiteral("lib/clip-video-match.mjs"), "console.log('{}')\n"},
        {prefix + QStringLiteral("model-cache/") + repo + QStringLiteral("/config.json"), "{}"},
        {prefix + QStringLiteral("model-cache/") + repo + QStringLiteral("/onnx/vision_model_quantized.onnx"),
         "onnx"},
        {prefix +
             QStringLiteral("node_modules/onnxruntime-node/bin/napi-v6/linux/x64/onnxruntime_binding.node"),
         "package copy"},
    };
}

// The source is a bare filter name, as its options are appended here: "testsrc2" becomes
// "testsrc2=size=320x240:rate=25". The extra arguments follow the input and so apply to the
// output. A failed ASSERT leaves only this helper; the calling test runs on unless it checks for
// the failure.
void makeClip(const QString& path, const QString& source, double seconds, const QStringList& extra)
{
    QProcess ffmpeg;
    QStringList args = {QStringLiteral("-v"),
                        QStringLiteral("error"),
                        QStringLiteral("-y"),
                        QStringLiteral("-f"),
                        QStringLiteral("lavfi"),
                        QStringLiteral("-i"),
                        source + QStringLiteral("=size=320x240:rate=25"),
                        QStringLiteral("-t"),
                        QString::number(seconds)};
    args << extra << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p") << path;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    ASSERT_TRUE(ffmpeg.waitForFinished(120000));
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
}

} // namespace vizeru::test
