#pragma once

#include <QString>

class QTranslator;

namespace vizeru {

// Texts of the core and the command line in the language a caller names. English is the
// source text; the Chinese comes from the compiled translation the core carries (built from
// translations/vizeru_zh_CN.ts, the file the window uses too), so engine threads, the command
// line and tests read the same words whatever translator the window has installed.
//
// Call sites spell LocalText(english).translate("vizeru::Context", "Text") with literals so
// that lupdate collects them; a table of texts marks them with QT_TRANSLATE_NOOP and passes
// them in here.
class LocalText
{
public:
    explicit LocalText(bool english) : m_english(english) {}
    QString translate(const char* context, const char* source) const;

private:
    bool m_english;
};

// Loads the compiled Chinese translation into a translator the window installs.
bool loadChineseTranslation(QTranslator& translator);

} // namespace vizeru
