#pragma once

#include "platform/MethodChannel.h"

#include <functional>

namespace vizeru {

inline const QString kFileOperationsChannel = QStringLiteral("com.vantrelfinder/file_operations");

// The native side of the file-operations channel: "trashItem" with {"path": text} moves the
// item to the Trash and answers true, or false when the system refused; a missing or
// malformed path gives the INVALID_ARGS error; other methods are not implemented. Keeps no
// state between calls.
class FileOperationsChannel
{
public:
    explicit FileOperationsChannel(BinaryMessenger& messenger);
    ~FileOperationsChannel();
    FileOperationsChannel(const FileOperationsChannel&) = delete;
    FileOperationsChannel& operator=(const FileOperationsChannel&) = delete;

    // trash moves a path to the Trash and says whether it is there now.
    static MethodReply handle(const MethodCall& call,
                              const std::function<bool(const QString&)>& trash = defaultTrash());

private:
    static const std::function<bool(const QString&)>& defaultTrash();

    MethodChannel m_channel;
};

} // namespace vizeru
