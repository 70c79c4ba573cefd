#pragma once

#include <QByteArray>
#include <QString>

namespace vizeru::test {

// Writes an executable /bin/sh script (the body follows the #! line) and returns its path.
QString writeScript(const QString& path, const QByteArray& body);

// Sets an environment variable for the lifetime of the object.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const QByteArray& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    QByteArray m_old;
    bool m_had;
};

} // namespace vizeru::test
