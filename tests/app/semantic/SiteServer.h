#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTcpServer>
#include <QThread>
#include <atomic>
#include <memory>
#include <mutex>

namespace vizeru::test {

// What the server answers for one path.
struct SiteResponse
{
    int status = 200;
    QByteArray contentType = "application/octet-stream";
    QByteArray body;
    bool contentLength = true; // without: the body ends when the connection closes
    bool stall = false;        // accept, never answer
    int trickle = 0;           // > 0: the body goes out this many bytes at a time, one piece per 100 ms
    QByteArray location = {};  // a Location header (with a 3xx status: a redirect)
    qsizetype stallAfter = -1; // >= 0: the head and this many body bytes, then silence, held open
};

// A redirect to another address (absolute, or a path on the same server).
inline SiteResponse redirectTo(int status, const QByteArray& location)
{
    SiteResponse r;
    r.status = status;
    r.contentType = "text/html";
    r.body = "<a href=\"" + location + "\">moved</a>";
    r.location = location;
    return r;
}

// A real HTTP server on 127.0.0.1 on a thread of its own, so that blocking clients on the
// test's thread and child processes alike can use it. Answers GET with what was set for the
// path; 404 for anything else.
class SiteServer
{
public:
    SiteServer();
    ~SiteServer();

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    void set(const QString& path, SiteResponse response);
    int hits(const QString& path) const;
    QByteArray lastAccept(const QString& path) const;

private:
    struct Shared
    {
        mutable std::mutex mutex;
        QHash<QString, SiteResponse> responses;
        QHash<QString, int> hits;
        QHash<QString, QByteArray> accept;
    };
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    QThread m_thread;
    QTcpServer* m_server = nullptr;
    quint16 m_port = 0;
};

// One package built by model-package/build.sh from the test model, once per test program.
struct BuiltPackage
{
    QString siteDir; // OUTDIR of the builder
    QString zipPath;
    QByteArray zip;
    QString sha256;
    qint64 size = 0;
};
const BuiltPackage& testPackage();

// A manifest entry for this machine naming the given address.
QByteArray manifestWith(const QList<QByteArray>& packageObjects);
QByteArray packageObject(const QString& id, const QString& url, const QString& sha256, qint64 size,
                         const QString& entryPath = QStringLiteral("lib/clip-video-match.mjs"),
                         const QString& arch = {});

// A zip written by Python's zipfile: entries as (name, content); a name ending in "@link"
// becomes a symbolic link named without the suffix whose target is the content.
QByteArray makeZip(const QList<std::pair<QString, QByteArray>>& entries);

// The files of a complete package (script, config, model) under prefix.
QList<std::pair<QString, QByteArray>>
minimalPackageEntries(const QString& prefix,
                      const QString& repo = QStringLiteral("Xenova/clip-vit-base-patch32"));

QString sha256Hex(const QByteArray& bytes);

// Every entry under root (hidden ones too), relative to it, sorted.
QStringList treeOf(const QString& root);

// A short clip made with ffmpeg from a lavfi source ("testsrc2", "mandelbrot", ...).
void makeClip(const QString& path, const QString& source, double seconds, const QStringList& extra = {});

} // namespace vizeru::test
