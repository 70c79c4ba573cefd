#include "common/LocalText.h"

#include "common/Log.h"

#include <QTranslator>

namespace vizeru {

// The bytes of the compiled translation (a generated source file of the core).
extern const unsigned char kChineseTranslation[];
extern const int kChineseTranslationSize;

bool loadChineseTranslation(QTranslator& translator)
{
    return translator.load(kChineseTranslation, kChineseTranslationSize);
}

namespace {

const QTranslator& chineseTexts()
{
    // Loaded once, on whichever thread asks first; looking a text up only reads it. Never
    // deleted: a text may be asked for during shutdown.
    static const QTranslator* const translator = [] {
        auto* t = new QTranslator;
        if (!loadChineseTranslation(*t))
            logLine(QStringLiteral("Could not load the Chinese translation of the core"));
        return t;
    }();
    return *translator;
}

} // namespace

QString LocalText::translate(const char* context, const char* source) const
{
    if (!m_english) {
        const QString chinese = chineseTexts().translate(context, source);
        if (!chinese.isEmpty())
            return chinese;
    }
    return QString::fromUtf8(source);
}

} // namespace vizeru
