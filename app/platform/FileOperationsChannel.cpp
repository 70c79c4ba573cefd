/*
 * Answers trashItem calls by checking the arguments and passing the path to a replaceable trash
 * function. The constructor registers handle() with the messenger and the destructor removes it,
 * so the messenger must outlive this object. A refused move is still a success reply, carrying
 * false.
 */
#include "platform/FileOperationsChannel.h"

#include "platform/Trash.h"

namespace vizeru {

FileOperationsChannel::FileOperationsChannel(BinaryMessenger& messenger)
    : m_channel(messenger, kFileOperationsChannel)
{
    m_channel.setMethodCallHandler([](const MethodCall& call) { return handle(call); });
}

FileOperationsChannel::~FileOperationsChannel()
{
    m_channel.setMethodCallHandler({});
}

const std::function<bool(const QString&)>& FileOperationsChannel::defaultTrash()
{
    static const std::function<bool(const QString&)> trash = [](const QString& path) {
        return moveToTrash(path);
    };
    return trash;
}

MethodReply FileOperationsChannel::handle(const MethodCall& call,
                                          const std::function<bool(const QString&)>& trash)
{
    if (call.method != QLatin1String("trashItem"))
        return MethodNotImplemented{};
    const MethodValue::Map* map = call.arguments.asMap();
    bool textKeys = map != nullptr;
    // One non-text key spoils the whole map: {"path": "/a", 1: "x"} is refused although its path
    // is text. An empty map passes here and fails at the lookup.
    if (map)
        for (const auto& entry : *map)
            textKeys = textKeys && entry.first.asText();
    const MethodValue* path = textKeys ? call.arguments.find(QStringLiteral("path")) : nullptr;
    if (!path || !path->asText())
        return MethodError{QStringLiteral("INVALID_ARGS"), QStringLiteral("Missing 'path' argument"), {}};
    return MethodSuccess{trash(*path->asText())};
}

} // namespace vizeru
