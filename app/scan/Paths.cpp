/*
 * Works on path text alone: cleans it into one normal form, then answers containment, base name
 * and extension questions from the string. Each path is sorted into Windows or POSIX form by its
 * own spelling, whatever platform runs the code. The comparison key builds on the normal form and
 * the root test on the key. Only the absolute variant reads outside state, the process's current
 * folder; nothing here looks at the disk.
 */
#include "scan/Paths.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>

namespace vizeru {

namespace {

// The separator after the colon is required, so "C:" and "C:clip.mp4" count as POSIX names.
// normalizeWindows relies on this when it takes the first three characters as the drive root.
bool isWindowsForm(const QString& p)
{
    if (p.startsWith(QStringLiteral("\\\\")))
        return true;
    return p.size() >= 3 && p[0].isLetter() && p[0].unicode() < 128 && p[1] == QLatin1Char(':') &&
           (p[2] == QLatin1Char('\\') || p[2] == QLatin1Char('/'));
}

// Collapses "." and ".." segments; leading ".." stay on relative paths and vanish at a root.
QString normalizeSegments(const QString& prefix, const QStringList& parts, bool absolute, QChar sep)
{
    QStringList out;
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // A ".." removes the folder before it but never another "..": "a/../../b" drops "a",
            // keeps the second ".." and gives "../b".
            if (!out.isEmpty() && out.last() != QLatin1String(".."))
                out.removeLast();
            else if (!absolute)
                out.append(part);
            continue;
        }
        out.append(part);
    }
    const QString body = out.join(sep);
    // Reached for empty text and for relative paths that cancel out, such as "a/..".
    if (prefix.isEmpty() && body.isEmpty())
        return QStringLiteral(".");
    return prefix + body;
}

QString normalizePosix(const QString& p)
{
    const bool absolute = p.startsWith(QLatin1Char('/'));
    return normalizeSegments(absolute ? QStringLiteral("/") : QString(), p.split(QLatin1Char('/')), absolute,
                             QLatin1Char('/'));
}

QString normalizeWindows(const QString& input)
{
    QString p = input;
    p.replace(QLatin1Char('/'), QLatin1Char('\\'));
    QString prefix;
    QString rest;
    if (p.startsWith(QStringLiteral("\\\\"))) {
        // UNC: \\server\share is the root.
        const QStringList parts = p.mid(2).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
        prefix = QStringLiteral("\\\\") + parts.value(0);
        if (parts.size() > 1)
            prefix += QLatin1Char('\\') + parts.value(1);
        prefix += QLatin1Char('\\');
        rest = parts.mid(2).join(QLatin1Char('\\'));
        const QString result =
            normalizeSegments(prefix, rest.split(QLatin1Char('\\')), true, QLatin1Char('\\'));
        // Only a bare share still ends with a separator here, so "\\srv\share\" and "\\srv\share"
        // give the same text. A drive root keeps its separator: "C:\".
        return result.size() > 2 && result.endsWith(QLatin1Char('\\')) ? result.chopped(1) : result;
    }
    prefix = p.left(3); // "C:\"
    rest = p.mid(3);
    return normalizeSegments(prefix, rest.split(QLatin1Char('\\')), true, QLatin1Char('\\'));
}

// A POSIX path without empty, "." or ".." segments and without a trailing separator comes
// out of normalizePosix unchanged; scans produce such paths, so most calls can skip the
// split and join.
bool isNormalPosix(const QString& p)
{
    if (p.isEmpty())
        return false;
    qsizetype start = p.startsWith(QLatin1Char('/')) ? 1 : 0;
    if (start == 1 && p.size() == 1)
        return true;
    // The loop runs one step past the end so that the last segment is checked too. In "a/" that
    // step finds a segment of length 0, which sends the path to normalizePosix.
    for (qsizetype i = start; i <= p.size(); ++i) {
        if (i < p.size() && p[i] != QLatin1Char('/'))
            continue;
        const qsizetype length = i - start;
        if (length == 0)
            return false;
        if (p[start] == QLatin1Char('.') &&
            (length == 1 || (length == 2 && p[start + 1] == QLatin1Char('.'))))
            return false;
        start = i + 1;
    }
    return true;
}

} // namespace

QString normalizePath(const QString& path)
{
    if (isWindowsForm(path))
        return normalizeWindows(path);
    return isNormalPosix(path) ? path : normalizePosix(path);
}

QString pathCompareKey(const QString& path)
{
    QString key = normalizePath(path);
    key.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The original path is tested, not the key: a UNC key starts with "//" and no longer has
    // Windows form.
    return isWindowsForm(path) ? key.toLower() : key;
}

bool isUnderRoot(const QString& file, const QString& root)
{
    const QString f = pathCompareKey(file);
    const QString r = pathCompareKey(root);
    if (f == r)
        return true;
    // The current folder contains every relative path that does not climb out of it.
    if (r == QLatin1String("."))
        return !f.startsWith(QLatin1Char('/')) && f != QLatin1String("..") &&
               !f.startsWith(QStringLiteral("../")) && !isWindowsForm(f);
    // The added separator keeps "/videos2/a.mp4" out of "/videos". "/" and "c:/" already end with
    // one.
    const QString prefix = r.endsWith(QLatin1Char('/')) ? r : r + QLatin1Char('/');
    return f.startsWith(prefix);
}

QString pathBaseName(const QString& path)
{
    // In a POSIX path a backslash is an ordinary name character. With no separator cut is -1 and
    // the whole text is returned.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')),
                                   isWindowsForm(path) ? path.lastIndexOf(QLatin1Char('\\')) : qsizetype(-1));
    return path.mid(cut + 1);
}

QString pathExtension(const QString& name)
{
    // Without this test the last dot, at index 1, would give "." as the extension.
    if (name == QLatin1String(".."))
        return {};
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return {};
    return name.mid(dot);
}

QString absoluteNormalizedPath(const QString& path)
{
    // Empty text becomes ".", not the current folder's path.
    if (path.isEmpty() || isWindowsForm(path) || path.startsWith(QLatin1Char('/')))
        return normalizePath(path);
    return normalizePath(QDir::currentPath() + QLatin1Char('/') + path);
}

} // namespace vizeru
