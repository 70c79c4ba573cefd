/*
 * Derives shown texts, initial marks and cache families from the DetectionMethod records, which
 * the registry keeps and searches in the order they were added.
 */
#include "detection/DetectionMethod.h"

#include <QCoreApplication>
#include <QStringList>

namespace vizeru {

QString methodText(const char* source, bool english)
{
    // An empty source, such as a blank line of a description, stays empty without a lookup.
    if (english || !*source)
        return QString::fromUtf8(source);
    return QCoreApplication::translate("vizeru::DuplicateMode", source);
}

QString methodLabel(const DetectionMethod& method, bool english)
{
    return methodText(method.label, english);
}

QString methodTagLine(const DetectionMethod& method, bool english)
{
    return methodText(method.tagLine, english);
}

QString methodDescription(const DetectionMethod& method, bool english)
{
    QStringList lines;
    for (const char* line : method.description)
        lines.append(methodText(line, english));
    return lines.join(QLatin1Char('\n'));
}

PathSet initialMarks(const DetectionMethod& method, const DuplicateGroupList& groups)
{
    return method.marksCopies ? defaultDeletionSelection(groups) : PathSet();
}

QList<CacheFamily> MethodRegistry::cacheFamilies() const
{
    // First-seen order is kept: methods listing A, B and B, C with a shared A give A, B, C.
    QList<CacheFamily> families;
    for (const DetectionMethod& m : m_methods)
        for (CacheFamily f : m.cacheFamilies)
            if (!families.contains(f))
                families.append(f);
    for (CacheFamily f : m_shared)
        if (!families.contains(f))
            families.append(f);
    return families;
}

void MethodRegistry::addSharedFamily(CacheFamily family)
{
    if (!m_shared.contains(family))
        m_shared.append(family);
}

void MethodRegistry::add(DetectionMethod method)
{
    m_methods.append(std::move(method));
}

// The pointer leads into m_methods, so a later add() may invalidate it. If two methods have the
// same mode, the one added first is found.
const DetectionMethod* MethodRegistry::find(DuplicateMode mode) const
{
    for (const DetectionMethod& m : m_methods)
        if (m.mode == mode)
            return &m;
    return nullptr;
}

const DetectionMethod* MethodRegistry::findByCliWord(const QString& word) const
{
    for (const DetectionMethod& m : m_methods)
        if (m.cliWord == word)
            return &m;
    return nullptr;
}

std::optional<double> optionNumber(const QString& text, double low, double high)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !(v >= low && v <= high))
        return std::nullopt;
    return v;
}

} // namespace vizeru
