/*
 * Carries method calls between a caller and a named handler as encoded bytes, with both directions
 * going through the event loop. invokeMethod encodes the call and send queues it; the registered
 * handler decodes it, runs the method and encodes the reply, which is queued back and decoded for
 * the caller. Channels with the same name on the same messenger share one handler slot, so
 * registering again replaces the earlier handler.
 */
#include "platform/MethodChannel.h"

#include <QPointer>

namespace vizeru {

void BinaryMessenger::setHandler(const QString& channel, Handler handler)
{
    if (handler)
        m_handlers.insert(channel, std::move(handler));
    else
        m_handlers.remove(channel);
}

void BinaryMessenger::send(const QString& channel, const QByteArray& message,
                           std::function<void(std::optional<QByteArray>)> onReply)
{
    QMetaObject::invokeMethod(
        this,
        [this, channel, message, onReply = std::move(onReply)] {
            // The lookup happens at delivery, not at sending: a handler set in between still gets
            // the message, and one removed in between does not.
            const auto it = m_handlers.constFind(channel);
            if (it == m_handlers.constEnd()) {
                onReply(std::nullopt);
                return;
            }
            // A copy, because the handler may replace or remove its own entry while it runs.
            const Handler handler = *it;
            QPointer<BinaryMessenger> self(this);
            handler(message, [self, onReply](const QByteArray& reply) {
                // A handler may keep the reply function and call it after the messenger is gone;
                // onReply is then not called.
                if (!self)
                    return;
                QMetaObject::invokeMethod(
                    self.data(), [onReply, reply] { onReply(reply); }, Qt::QueuedConnection);
            });
        },
        Qt::QueuedConnection);
}

void MethodChannel::invokeMethod(const QString& method, const MethodValue& arguments,
                                 std::function<void(MethodReply)> onReply)
{
    m_messenger.send(m_name, MethodCodec::encodeCall({method, arguments}),
                     [onReply = std::move(onReply)](std::optional<QByteArray> bytes) {
                         // No bytes at all means no handler was registered. A handler that does
                         // not know the method sends empty bytes, which decodeReply turns into the
                         // same result.
                         if (!bytes) {
                             onReply(MethodNotImplemented{});
                             return;
                         }
                         auto reply = MethodCodec::decodeReply(*bytes);
                         if (!reply) {
                             onReply(MethodError{
                                 QStringLiteral("CHANNEL_ERROR"), QStringLiteral("Undecodable reply"), {}});
                             return;
                         }
                         onReply(std::move(*reply));
                     });
}

void MethodChannel::setMethodCallHandler(std::function<MethodReply(const MethodCall&)> handler)
{
    if (!handler) {
        m_messenger.setHandler(m_name, {});
        return;
    }
    m_messenger.setHandler(m_name, [handler = std::move(handler)](const QByteArray& message,
                                                                  BinaryMessenger::ReplyFn reply) {
        const auto call = MethodCodec::decodeCall(message);
        if (!call) {
            reply(MethodCodec::encodeReply(
                MethodError{QStringLiteral("CHANNEL_ERROR"), QStringLiteral("Undecodable method call"), {}}));
            return;
        }
        reply(MethodCodec::encodeReply(handler(*call)));
    });
}

} // namespace vizeru
