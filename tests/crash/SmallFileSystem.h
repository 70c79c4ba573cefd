#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace vizeru::test {

// A memory file system of a few MiB that fills up, without touching the machine's mounts: a
// helper process mounts it in a private mount namespace of its own (unshare; with a user
// namespace when not root) and holds it while the object lives. This process and its children
// reach it through the helper's root, /proc/<pid>/root/<folder>, as an ordinary folder.
class SmallFileSystem
{
public:
    explicit SmallFileSystem(qint64 bytes);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    // Empty when it could not be mounted; error() then says why.
    QString path() const { return m_path; }
    QString error() const { return m_error; }

    // Writes a filler file until the file system is full; false when it never filled.
    bool fill();
    // Removes the filler again.
    void free();

private:
    QTemporaryDir m_mountPoint;
    QProcess m_holder;
    QString m_path;
    QString m_error;
};

} // namespace vizeru::test

// Declares the file system `name` for a test, or skips the test when this machine cannot mount
// one. Under CI (which runs as root) it must, so there it fails instead of skipping.
#define VIZERU_SMALL_FILE_SYSTEM(name, bytes)                                                                \
    ::vizeru::test::SmallFileSystem name(bytes);                                                             \
    if (name.path().isEmpty()) {                                                                             \
        if (qEnvironmentVariableIsSet("CI"))                                                                 \
            FAIL() << "CI must run the full-disk tests: " << name.error().toStdString();                     \
        GTEST_SKIP() << name.error().toStdString();                                                          \
    }
