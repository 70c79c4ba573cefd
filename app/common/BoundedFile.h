#pragma once

#include <QByteArray>
#include <QString>

namespace vizeru {

// Outcome of reading a stored file that anyone could have replaced: a FIFO, a device, a
// folder or a huge file must cost neither a hang nor unbounded memory.
struct BoundedRead
{
    enum class Status
    {
        ok,
        missing,    // no such file (or a dangling link)
        notRegular, // FIFO, socket, device or folder: never read
        tooLarge,   // more than the caller's limit
        failed,     // any other open or read error
    };
    Status status = Status::failed;
    QByteArray content; // only with ok
    QString error;      // English, for the log; empty with ok

    bool ok() const { return status == Status::ok; }
};

// Opens without blocking (a FIFO with no writer would wait forever), refuses anything that
// is not a regular file once open, then reads at most maxBytes. Links are followed: whatever
// they name must itself be a regular file. The native path keeps names that are not UTF-8.
BoundedRead readBoundedFile(const QByteArray& nativePath, qint64 maxBytes);
BoundedRead readBoundedFile(const QString& path, qint64 maxBytes);

} // namespace vizeru
