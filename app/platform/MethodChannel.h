#pragma once

#include "platform/MethodCodec.h"

#include <QHash>
#include <QObject>
#include <functional>
#include <optional>

namespace vizeru {

// In-process message endpoints by name. Messages are bytes; a send is delivered to the
// endpoint's handler on the messenger's thread on a later turn of its event loop, and the
// reply comes back the same way. A send to a name without handler is answered with nothing.
class BinaryMessenger final : public QObject
{
    Q_OBJECT
public:
    using ReplyFn = std::function<void(const QByteArray& reply)>;
    using Handler = std::function<void(const QByteArray& message, ReplyFn reply)>;

    explicit BinaryMessenger(QObject* parent = nullptr) : QObject(parent) {}

    void setHandler(const QString& channel, Handler handler); // an empty handler removes it
    void send(const QString& channel, const QByteArray& message,
              std::function<void(std::optional<QByteArray>)> onReply);

private:
    QHash<QString, Handler> m_handlers;
};

// A named method channel over a messenger, both sides: invoking methods and serving them.
class MethodChannel
{
public:
    MethodChannel(BinaryMessenger& messenger, const QString& name) : m_messenger(messenger), m_name(name) {}

    QString name() const { return m_name; }

    // The reply arrives asynchronously. No handler, or a handler that does not know the
    // method, gives MethodNotImplemented; undecodable bytes give a "CHANNEL_ERROR" error.
    void invokeMethod(const QString& method, const MethodValue& arguments,
                      std::function<void(MethodReply)> onReply);

    // Serves calls until replaced; an empty function removes the handler.
    void setMethodCallHandler(std::function<MethodReply(const MethodCall&)> handler);

private:
    BinaryMessenger& m_messenger;
    QString m_name;
};

} // namespace vizeru
