/*
 * Gives update tests two loopback endpoints: one answers from fields the test may change between
 * requests, the other takes connections and stays silent. Each builds its manifest address from
 * the port it got when it began listening. Both work through the event loop of their thread, so a
 * test must keep that loop running to be served.
 */
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtGlobal>
#include <memory>

namespace vizeru::test {

// A real HTTP server on 127.0.0.1 serving the update manifest the test sets.
class ManifestServer
{
public:
    ManifestServer()
    {
        // Body and status are read when a request arrives, so a change takes effect on the next
        // request without a new route.
        m_server.route("/update.json", [this](const QHttpServerRequest& request) {
            ++hits;
            lastAccept = request.value("Accept");
            return QHttpServerResponse(QByteArray("application/json"), body,
                                       QHttpServerResponse::StatusCode(status));
        });
        m_port = quint16(m_server.listen(QHostAddress::LocalHost));
    }

    quint16 port() const { return m_port; }
    QString site() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    QString manifestUrl() const { return site() + QStringLiteral("/update.json"); }

    QByteArray body = "{}";
    int status = 200;
    int hits = 0;
    QByteArray lastAccept;

private:
    QHttpServer m_server;
    quint16 m_port = 0;
};

// Accepts connections and never answers: for the time limits.
class SilentServer
{
public:
    SilentServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                socket->setParent(&m_server); // held open, never read
        });
    }
    QString manifestUrl() const
    {
        return QStringLiteral("http://127.0.0.1:%1/update.json").arg(m_server.serverPort());
    }

private:
    QTcpServer m_server;
};

} // namespace vizeru::test
